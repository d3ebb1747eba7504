#pragma once
// Inputs that no descent can start from, and those whose result is not a number, with the message
// each run stops with: shared by the optimiser's tests on the real force fields and the tests of
// the built program.

#include <string>
#include <vector>

namespace varnu::testing {

struct LostResult {
  std::string label;
  std::string forcefield;
  std::string content;  // the .xyz file
  std::string message;
  // Whether the input is refused before the descent evaluates anything; otherwise the run stops
  // at its first gradient, before any step.
  bool refused = true;
};

// N-C-C with three hydrogens and a copy of the last, moved along x to `copy_x` (from 1.83).
inline std::string hydrogen_added_twice(const std::string& copy_x) {
  return "7\nhydrogen added twice\n"
         "N     0.000000   0.000000   0.000000\n"
         "C     1.470000   0.000000   0.000000\n"
         "C     1.990000   1.420000   0.000000\n"
         "H    -0.340000  -0.480000   0.820000\n"
         "H     1.830000  -0.520000   0.890000\n"
         "H     1.830000  -0.520000  -0.890000\n"
         "H     " +
         copy_x + "  -0.520000  -0.890000\n";
}

inline std::vector<LostResult> lost_results() {
  const std::string water =
      "3\nwater\n"
      "O 0.0 0.0 0.1173\n"
      "H 0.0 0.7572 -0.4692\n"
      "H 0.0 -0.7572 -0.4692\n";
  const std::string ethanol_atoms =
      "C     1.187900  -0.382900   0.000000\n"
      "C     0.000000   0.552600   0.000000\n"
      "O    -1.186700  -0.247200   0.000000\n"
      "H    -1.923700   0.385000   0.000000\n"
      "H     0.022700   1.199700   0.880100\n"
      "H     0.022700   1.199700  -0.880100\n"
      "H     2.121900   0.182500   0.000000\n"
      "H     1.146400  -1.018700   0.885000\n"
      "H     1.146400  -1.018700  -0.885000\n";
  // Benzene with its fourth carbon moved 0.1 Å from the second, in line with the third.
  const std::string crowded_benzene =
      "12\ncrowded benzene\n"
      "C     1.390000   0.000000   0.000000\n"
      "C     0.695000   1.203775   0.000000\n"
      "C    -0.695000   1.203775   0.000000\n"
      "C     0.795000   1.203775   0.000000\n"
      "C    -0.695000  -1.203775   0.000000\n"
      "C     0.695000  -1.203775   0.000000\n"
      "H     2.470000   0.000000   0.000000\n"
      "H     1.235000   2.139083   0.000000\n"
      "H    -1.235000   2.139083   0.000000\n"
      "H    -2.470000   0.000000   0.000000\n"
      "H    -1.235000  -2.139083   0.000000\n"
      "H     1.235000  -2.139083   0.000000\n";
  // A structure with its alternate locations: every atom twice, the copies after the originals.
  const std::string twice = "18\nalternate locations\n" + ethanol_atoms + ethanol_atoms;
  std::string bonded_inf = "9\nethanol\n" + ethanol_atoms;
  bonded_inf.replace(bonded_inf.find("-0.247200"), 9, "inf");
  const std::string same_point =
      "Atoms 1 and 10 lie on the same point (1.1879, -0.3829, 0.0000); the result would not be "
      "a number";
  // Ethanol with a copy of its last hydrogen moved along x (from 1.1464).
  const auto ethanol_twice = [&](const std::string& copy_x) {
    return "10\nethanol\n" + ethanol_atoms + "H     " + copy_x + "  -1.018700  -0.885000\n";
  };
  const std::string limit = "; no two atoms may lie closer than 0.5 Å";
  return {
      {"an atom repeated, UFF", "UFF", twice, same_point},
      {"an atom repeated, RB", "RB", twice, same_point},
      // The second frame's count and comment lines are skipped as lines without an element.
      {"two frames of one geometry", "UFF", water + water,
       "Atoms 1 and 4 lie on the same point (0.0000, 0.0000, 0.1173); the result would not be a "
       "number"},
      {"a lone atom at nan", "UFF", "1\n\nC 0.5 nan -1\n",
       "Atom 1 has a coordinate that is not finite (0.5000, NaN, -1.0000); the result would not "
       "be a number"},
      {"a lone atom at inf", "RB", "1\n\nN -inf 2 3\n",
       "Atom 1 has a coordinate that is not finite (-inf, 2.0000, 3.0000); the result would not "
       "be a number"},
      {"inf in a bonded molecule", "UFF", bonded_inf,
       "Atom 3 has a coordinate that is not finite (-1.1867, inf, 0.0000); the result would not "
       "be a number"},
      // An atom given twice, a little off its original: refused whatever the offset below 0.5 Å
      // and whatever the force field.
      {"a hydrogen of ethanol copied 1e-9 Å off", "UFF", ethanol_twice("1.146400001"),
       "Atoms 9 and 10 lie 1e-09 Å apart" + limit},
      {"a hydrogen of ethanol copied 0.01 Å off", "UFF", ethanol_twice("1.156400"),
       "Atoms 9 and 10 lie 0.01 Å apart" + limit},
      {"a hydrogen of ethanol copied 0.3 Å off", "RB", ethanol_twice("1.446400"),
       "Atoms 9 and 10 lie 0.3 Å apart" + limit},
      {"a hydrogen of ethanol copied 0.4999 Å off", "UFF", ethanol_twice("1.646300"),
       "Atoms 9 and 10 lie 0.4999 Å apart" + limit},
      {"a hydrogen copied 1e-9 Å off", "UFF", hydrogen_added_twice("1.830000001"),
       "Atoms 6 and 7 lie 1e-09 Å apart" + limit},
      {"a hydrogen copied 0.0001 Å off", "UFF", hydrogen_added_twice("1.830100"),
       "Atoms 6 and 7 lie 0.0001 Å apart" + limit},
      {"a hydrogen copied 0.01 Å off", "RB", hydrogen_added_twice("1.840000"),
       "Atoms 6 and 7 lie 0.01 Å apart" + limit},
      // Pushed away without flinging anything before; refused all the same.
      {"a hydrogen copied 0.3 Å off", "UFF", hydrogen_added_twice("2.130000"),
       "Atoms 6 and 7 lie 0.3 Å apart" + limit},
      {"a hydrogen copied 0.4999 Å off", "RB", hydrogen_added_twice("2.329900"),
       "Atoms 6 and 7 lie 0.4999 Å apart" + limit},
      // Of several close pairs the closest: the carbon 0.1 Å from another, not the copied
      // hydrogen 0.2 Å from its original; at equal distances the lowest pair.
      {"the closest of several close pairs", "UFF",
       "13\n\n" + crowded_benzene.substr(crowded_benzene.find("C ")) +
           "H     2.670000   0.000000   0.000000\n",
       "Atoms 2 and 4 lie 0.1 Å apart" + limit},
      {"equally close pairs", "RB", "4\n\nHe 5 0 0\nHe 5 0 0.25\nHe 0 0 0\nHe 0 0 0.25\n",
       "Atoms 1 and 2 lie 0.25 Å apart" + limit},
      {"two helium atoms 1e-15 Å apart", "UFF", "2\n\nHe 0 0 0\nHe 1e-15 0 0\n",
       "Atoms 1 and 2 lie 1e-15 Å apart" + limit},
      {"two argon atoms 1e-12 Å apart beside water", "UFF",
       "5\n\n" + water.substr(water.find("O ")) + "Ar 5 5 5\nAr 5 5 5.000000000001\n",
       "Atoms 4 and 5 lie 1e-12 Å apart" + limit},
      // Squares of the difference underflow: the distance is measured all the same.
      {"two helium atoms 1e-200 Å apart", "RB", "2\n\nHe 0 0 0\nHe 0 0 1e-200\n",
       "Atoms 1 and 2 lie 1e-200 Å apart" + limit},
      {"two carbon atoms 9.992e-16 Å apart", "RB",
       "5\n\nC 2.4233 0.0659 0.2036\nC 1.1231 -0.5794 0.5903\nC 1.1231 -0.5794 0.590300000000001\n"
       "O 1.4769 -0.2176 -0.8026\nC -0.5394 -2.3355 0.5542\n",
       "Atoms 2 and 3 lie 9.992e-16 Å apart" + limit},
      // Differences past the range of a double, with no two atoms close: the gradient is lost at
      // the first evaluation, on the first atom.
      {"atoms at the edge of the range", "UFF",
       "3\n\nHe 0 0 1e308\nHe 0 0 -1e308\nNe 0 1e15 1e308\n",
       "The gradient at atom 1 is not finite; the result would not be a number", false},
  };
}

}  // namespace varnu::testing
