/*
 * Assigns each atom a row of the UFF table by scoring every row against the atom and keeping the
 * best. AtomFeatures collects the element, neighbour count, angle at the first two neighbours and
 * one-and-a-half bond count. match_score turns these into a number, best_row keeps the highest,
 * with ties going to the later row, and set_geometry fills in the chosen copy's geometry.
 * type_atoms counts the one-and-a-half bonds once for all atoms, while the single-atom paths
 * recount over every bond on each call. The other methods derive properties from the row's element
 * and coordination.
 */
#include "ff/uff/atom_typing.hpp"

#include <cmath>
#include <numbers>

#include "platform/index.hpp"

namespace varnu::ff::uff {

namespace {

// Used as theta0 for several rows and as the divisor of the angle penalty in match_score, where an
// angle that is PI off costs exactly one point.
constexpr double PI = std::numbers::pi;           // 3.141592653589793
constexpr double HALF_PI = std::numbers::pi / 2;  // 1.5707963267948966, exact halving

// Fills the columns in table order and leaves geometry Unknown. Only a copy taken by type_from
// receives a geometry, so the const table itself stays Unknown.
constexpr UffAtomType row(std::string_view name, std::string_view element,
                          std::uint64_t coordination, std::uint64_t oxidation, double r1,
                          double theta0, double x1, double d1, double zeta, double z1, double v_sp3,
                          bool bridging, bool resonant) {
  return UffAtomType{name, element, coordination, oxidation,         r1,       theta0,  x1, d1,
                     zeta, z1,      v_sp3,        Geometry::Unknown, bridging, resonant};
}

}  // namespace

// Columns: name, element, coordination, oxidation, r1, theta0, x1, d1, zeta, z1, v_sp3, bridging,
// resonant. The names are labels as the parameter set has always spelled them, odd ones included.
const std::array<UffAtomType, UFF_ATOM_TYPE_COUNT> UFF_ATOM_TYPES = {{
    row("H_", "H", 1, 0, 0.354, PI, 2.886, 0.105, 12.73, 1.912, 0.0, false, false),
    row("H_b", "H", 2, 0, 0.46, 1.45735, 2.886, 0.111, 12.0, 1.787, 0.0, true, false),
    row("He4+4", "He", 4, 4, 0.849, HALF_PI, 3.851, 0.505, 11.278, 1.792, 0.0, false, false),
    row("Li", "Li", 0, 0, 1.336, PI, 3.021, 0.274, 13.969, 2.703, 0.0, false, false),
    row("Be3+2", "Be", 4, 2, 1.074, 1.91061, 4.499, 0.274, 13.969, 2.703, 0.0, false, false),
    row("B_3", "B", 4, 0, 0.838, 1.91061, 4.035, 0.274, 13.969, 2.703, 0.0, false, false),
    row("B_2", "B", 3, 0, 0.828, 2.0944, 4.035, 0.274, 13.969, 2.703, 0.0, false, false),
    row("C_3", "C", 4, 0, 0.757, 1.91061, 4.035, 0.274, 13.969, 2.703, 2.119, false, false),
    row("C_R", "C", 3, 0, 0.729, 2.0944, 4.035, 0.227, 14.866, 2.348, 0.0, false, true),
    row("C_2", "C", 3, 0, 0.732, 2.0944, 4.035, 0.044, 12.0, 0.712, 0.0, false, false),
    row("C_1", "C", 2, 0, 0.706, PI, 3.947, 0.044, 12.0, 0.712, 0.0, false, false),
    row("N_3", "N", 3, 0, 0.7, 1.86227, 2.362, 0.056, 15.24, 0.098, 0.45, false, false),
    row("N_R", "N", 3, 0, 0.699, 2.0944, 2.451, 0.105, 12.73, 1.912, 0.0, false, true),
    row("N_2", "N", 3, 0, 0.685, 1.94081, 2.745, 0.105, 12.73, 1.912, 0.0, false, false),
    row("N_1", "N", 1, 0, 0.656, PI, 4.083, 0.105, 12.73, 1.912, 0.0, false, false),
    row("O_3", "O", 2, 0, 0.658, 1.82404, 4.083, 0.025, 12.0, 1.026, 0.018, false, false),
    row("O_3_z", "O", 2, 0, 0.528, 2.54818, 3.851, 0.085, 12.0, 1.565, 0.0, false, false),
    row("O_R", "O", 3, 0, 0.68, 1.91986, 3.851, 0.18, 12.052, 1.755, 0.0, false, true),
    row("O_2", "O", 3, 0, 0.634, 2.0944, 3.851, 0.18, 12.052, 1.755, 0.0, false, false),
    row("O_1", "O", 1, 0, 0.639, PI, 3.66, 0.069, 13.407, 2.544, 0.0, false, false),
    row("F_", "F", 1, 0, 0.668, PI, 3.66, 0.069, 13.407, 2.544, 0.0, false, false),
    row("Ne4+4", "Ne", 4, 4, 0.92, HALF_PI, 3.66, 0.069, 13.407, 2.544, 0.0, false, false),
    row("Na", "Na", 0, 0, 1.539, PI, 3.66, 0.069, 13.407, 2.544, 0.0, false, false),
    row("A13", "Al", 4, 0, 1.421, 1.91061, 3.5, 0.06, 14.085, 2.3, 0.0, false, false),
    row("Si3", "Si", 4, 0, 1.244, 1.91061, 3.5, 0.06, 14.085, 2.3, 1.225, false, false),
    row("S_3+2", "S", 2, 2, 1.117, 1.91061, 3.5, 0.06, 14.085, 2.3, 0.0, false, false),
    row("S_3+4", "S", 2, 4, 1.056, 1.63712, 3.5, 0.06, 14.085, 2.3, 0.0, false, false),
    row("S_3+6", "S", 2, 6, 1.064, 1.91061, 3.5, 0.06, 14.085, 2.3, 0.0, false, false),
    row("S_R", "S", 3, 0, 1.049, 1.91061, 3.364, 0.05, 14.762, 1.735, 0.0, false, true),
    row("S_2", "S", 3, 0, 1.027, 1.60745, 3.243, 0.042, 15.44, 0.194, 0.0, false, false),
    row("Cl", "Cl", 0, 0, 1.077, 1.80118, 2.983, 0.03, 12.0, 1.081, 0.0, false, false),
    row("Ar4+4", "Ar", 4, 4, 0.854, 1.91061, 4.147, 0.305, 13.072, 2.863, 0.0, false, false),
    row("K_", "K", 1, 0, 1.044, 1.60919, 4.147, 0.305, 13.072, 2.863, 0.0, false, false),
    row("P_3+q", "P", 3, 4, 1.032, 2.0944, 4.147, 0.305, 13.072, 2.863, 0.0, false, false),
    row("Mg3+2", "Mg", 4, 2, 1.953, PI, 4.295, 0.402, 12.175, 2.323, 0.0, false, false),
    row("P_3+3", "P", 3, 3, 1.101, HALF_PI, 3.868, 0.185, 15.763, 0.3, 0.0, false, false),
    row("P_3+5", "P", 3, 5, 1.056, PI, 3.812, 0.035, 12.0, 1.165, 0.0, false, false),
    row("Ca6+2", "Ca", 6, 2, 1.761, HALF_PI, 3.399, 0.238, 12.0, 2.141, 0.0, false, false),
    row("Sc3+3", "Sc", 4, 3, 1.513, 1.91061, 3.144, 0.019, 12.0, 2.592, 0.0, false, false),
    row("TÍ3+4", "Ti", 4, 4, 1.412, 1.91061, 3.295, 0.017, 12.0, 2.659, 0.0, false, false),
    row("Ti6+4", "Ti", 6, 4, 1.412, HALF_PI, 3.175, 0.017, 12.0, 2.659, 0.0, false, false),
    row("V_3+5", "V", 4, 5, 1.402, 1.91061, 3.175, 0.016, 12.0, 2.679, 0.0, false, false),
    row("Cr6+3", "Cr", 6, 3, 1.345, HALF_PI, 3.023, 0.015, 12.0, 2.43, 0.0, false, false),
    row("Mn6+2", "Mn", 6, 2, 1.382, HALF_PI, 2.961, 0.005, 12.0, 1.756, 0.0, false, false),
    row("Fe3+2", "Fe", 4, 2, 1.27, 1.91061, 2.912, 0.124, 12.0, 1.308, 0.0, false, false),
    row("Fe6+2", "Fe", 6, 2, 1.335, HALF_PI, 2.912, 0.415, 11.0, 1.821, 0.0, false, false),
    row("Co6+3", "Co", 6, 3, 1.241, HALF_PI, 2.872, 0.379, 12.0, 2.789, 0.0, false, false),
    row("NÍ4+2", "Ni", 4, 2, 1.164, HALF_PI, 2.834, 0.309, 13.0, 2.864, 0.0, false, false),
    row("Cu3+1", "Cu", 4, 1, 1.302, 1.91061, 3.495, 0.291, 14.0, 2.764, 0.0, false, false),
    row("Zn3+2", "Zn", 4, 2, 1.193, 1.91061, 2.763, 0.251, 15.0, 2.519, 0.0, false, false),
    row("Ga3+3", "Ga", 4, 3, 1.26, 1.91061, 4.383, 0.015, 12.0, 2.463, 0.0, false, false),
    row("Ge3", "Ge", 4, 0, 1.197, 1.91061, 4.28, 0.013, 12.0, 2.43, 0.701, false, false),
    row("As3+3", "As", 3, 3, 1.211, 1.60745, 4.23, 0.013, 12.0, 2.43, 0.0, false, false),
    row("Se3+2", "Se", 2, 2, 1.19, 1.58127, 4.205, 0.013, 12.0, 2.43, 0.0, false, false),
    row("Br", "Br", 0, 0, 1.192, PI, 4.189, 0.014, 12.0, 2.43, 0.0, false, false),
    row("Kr4+4", "Kr", 4, 4, 1.147, HALF_PI, 4.141, 0.22, 16.0, 0.452, 0.0, false, false),
    row("Rb", "Rb", 0, 0, 2.26, PI, 4.114, 0.04, 12.0, 1.592, 0.0, false, false),
    row("Sr6+2", "Sr", 6, 2, 2.052, HALF_PI, 3.641, 0.235, 12.0, 2.449, 0.0, false, false),
    row("Y_3+3", "Y", 4, 3, 1.698, 1.91061, 3.345, 0.072, 12.0, 3.257, 0.0, false, false),
    row("Zr3+4", "Zr", 4, 4, 1.564, 1.91061, 3.124, 0.069, 12.0, 3.667, 0.0, false, false),
    row("Nb3+5", "Nb", 4, 5, 1.473, 1.91061, 3.165, 0.059, 12.0, 3.618, 0.0, false, false),
    row("M06+6", "Mo", 6, 6, 1.467, HALF_PI, 3.052, 0.056, 12.0, 3.4, 0.0, false, false),
    row("Mo3+6", "Mo", 4, 6, 1.484, 1.91061, 3.052, 0.056, 12.0, 3.4, 0.0, false, false),
    row("Tc6+5", "Tc", 6, 5, 1.322, HALF_PI, 2.998, 0.048, 12.0, 3.4, 0.0, false, false),
    row("Xe4+4", "Xe", 4, 4, 1.267, HALF_PI, 2.963, 0.007, 12.0, 3.416, 0.0, false, false),
    row("Ho6+3", "Ho", 6, 3, 1.696, HALF_PI, 2.929, 0.007, 12.0, 3.3, 0.0, false, false),
    row("Er6+3", "Er", 6, 3, 1.673, HALF_PI, 2.899, 0.006, 12.0, 3.3, 0.0, false, false),
    row("Ta3+5", "Ta", 4, 5, 1.511, PI, 4.42, 0.228, 12.0, 2.618, 0.0, false, false),
    row("W_6+6", "W", 6, 6, 1.392, 1.91061, 4.404, 0.041, 12.0, 3.271, 0.0, false, false),
    row("W_3+4", "W", 4, 4, 1.526, 1.91061, 3.409, 0.056, 12.0, 3.4, 0.0, false, false),
    row("W_3+6", "W", 4, 6, 1.38, 1.91061, 3.391, 0.053, 12.0, 3.508, 0.0, false, false),
    row("Re6+5", "Re", 6, 5, 1.372, 1.59872, 3.17, 0.048, 12.0, 3.21, 0.0, false, false),
    row("Re3+7", "Re", 4, 7, 1.314, 1.57516, 3.069, 0.036, 12.0, 1.956, 0.0, false, false),
    row("Ru6+2", "Ru", 6, 2, 1.478, PI, 3.069, 0.228, 12.0, 1.65, 0.0, false, false),
    row("Rh6+3", "Rh", 6, 3, 1.332, HALF_PI, 3.069, 0.599, 11.0, 2.07, 0.0, false, false),
    row("Pd4+2", "Pd", 4, 2, 1.338, PI, 2.954, 0.339, 12.0, 2.961, 0.0, false, false),
    row("Sb3+3", "Sb", 3, 3, 1.407, HALF_PI, 2.954, 0.567, 13.0, 2.704, 0.0, false, false),
    row("Te3+2", "Te", 2, 2, 1.386, 1.91061, 4.47, 0.449, 14.0, 2.882, 0.0, false, false),
    row("I_", "I", 1, 0, 1.382, HALF_PI, 4.5, 0.398, 15.0, 2.65, 0.0, false, false),
    row("Ag1+1", "Ag", 1, 1, 1.386, HALF_PI, 3.148, 0.332, 12.0, 0.556, 0.0, false, false),
    row("Cd3+2", "Cd", 4, 2, 1.403, HALF_PI, 2.848, 0.045, 12.0, 1.573, 0.0, false, false),
    row("In3+3", "In", 4, 3, 1.459, HALF_PI, 4.463, 0.364, 12.0, 2.727, 0.0, false, false),
    row("Sn3", "Sn", 4, 0, 1.398, HALF_PI, 4.392, 0.017, 12.0, 3.3, 0.199, false, false),
    row("Cs", "Cs", 0, 0, 2.57, HALF_PI, 4.517, 0.013, 12.0, 3.3, 0.0, false, false),
    row("Ba6+2", "Ba", 6, 2, 2.277, HALF_PI, 3.703, 0.01, 12.0, 3.3, 0.0, false, false),
    row("La3+3", "La", 4, 3, 1.943, HALF_PI, 3.522, 0.01, 12.0, 3.3, 0.0, false, false),
    row("Ce6+3", "Ce", 6, 3, 1.841, HALF_PI, 3.556, 0.009, 12.0, 3.3, 0.0, false, false),
    row("Pr6+3", "Pr", 6, 3, 1.823, HALF_PI, 3.606, 0.008, 12.0, 3.3, 0.0, false, false),
    row("Nd6+3", "Nd", 6, 3, 1.816, HALF_PI, 3.575, 0.008, 12.0, 3.3, 0.0, false, false),
    row("Pm6+3", "Pm", 6, 3, 1.801, HALF_PI, 3.547, 0.009, 12.0, 3.3, 0.0, false, false),
    row("Sm6+3", "Sm", 6, 3, 1.78, HALF_PI, 3.52, 0.007, 12.0, 3.3, 0.0, false, false),
    row("Eu6+3", "Eu", 6, 3, 1.771, HALF_PI, 3.493, 0.007, 12.0, 3.3, 0.0, false, false),
    row("Gd6+3", "Gd", 6, 3, 1.735, 1.91061, 3.368, 0.072, 12.0, 3.921, 0.0, false, false),
    row("Tb6+3", "Tb", 6, 3, 1.732, 1.91061, 3.451, 0.081, 12.0, 4.075, 0.0, false, false),
    row("Dy6+3", "Dy", 6, 3, 1.71, HALF_PI, 3.428, 0.067, 12.0, 3.7, 0.0, false, false),
    row("Yb6+3", "Yb", 6, 3, 1.637, 1.91061, 3.355, 0.067, 12.0, 3.7, 0.0, false, false),
    row("Lu6+3", "Lu", 6, 3, 1.671, 1.91061, 3.64, 0.067, 12.0, 3.7, 0.0, false, false),
    row("Hf3+4", "Hf", 4, 4, 1.611, HALF_PI, 3.141592653589793, 0.066, 12.0, 3.7, 0.0, false,
        false),
    row("Tm6+3", "Tm", 6, 3, 1.66, 1.91061, 3.374, 0.066, 12.0, 3.7, 0.0, false, false),
    row("Os6+6", "Os", 6, 6, 1.372, HALF_PI, 3.12, 0.037, 12.0, 3.7, 0.0, false, false),
    row("Ir6+3", "Ir", 6, 3, 1.371, HALF_PI, 2.84, 0.073, 12.0, 3.731, 0.0, false, false),
    row("Pt4+2", "Pt", 4, 2, 1.364, HALF_PI, 2.754, 0.08, 12.0, 3.382, 0.0, false, false),
    row("Au4+3", "Au", 4, 3, 1.262, HALF_PI, 3.293, 0.039, 12.0, 2.625, 0.0, false, false),
    row("Hg1+2", "Hg", 1, 2, 1.34, PI, 2.705, 0.385, 12.0, 1.75, 0.0, false, false),
    row("T13+3", "Tl", 4, 3, 1.518, 2.0944, 4.347, 0.68, 11.0, 2.068, 0.0, false, false),
    row("Pb3", "Pb", 4, 0, 1.459, 1.91061, 4.297, 0.663, 12.0, 2.846, 0.1, false, false),
    row("Ra6+2", "Ra", 6, 2, 2.512, HALF_PI, 3.677, 0.518, 13.0, 2.47, 0.0, false, false),
    row("Ac6+3", "Ac", 6, 3, 1.983, HALF_PI, 3.478, 0.325, 14.0, 2.33, 0.0, false, false),
    row("Th6+4", "Th", 6, 4, 1.721, PI, 3.396, 0.284, 15.0, 2.24, 0.0, false, false),
    row("Pa6+4", "Pa", 6, 4, 1.711, HALF_PI, 3.424, 0.248, 16.0, 0.583, 0.0, false, false),
    row("U_6+4", "U", 6, 4, 1.684, PI, 3.395, 0.014, 12.0, 3.9, 0.0, false, false),
    row("Np6+4", "Np", 6, 4, 1.666, HALF_PI, 3.424, 0.05, 12.0, 1.847, 0.0, false, false),
    row("Pu6+4", "Pu", 6, 4, 1.657, HALF_PI, 3.424, 0.404, 12.0, 2.92, 0.0, false, false),
    row("Am6+4", "Am", 6, 4, 1.66, HALF_PI, 3.381, 0.033, 12.0, 3.9, 0.0, false, false),
    row("Bi3+3", "Bi", 3, 3, 1.512, HALF_PI, 4.37, 0.026, 12.0, 4.202, 0.0, false, false),
    row("Po3+2", "Po", 2, 2, 1.5, HALF_PI, 4.709, 0.022, 12.0, 3.9, 0.0, false, false),
    row("At", "At", 0, 0, 1.545, HALF_PI, 4.75, 0.022, 12.0, 3.9, 0.0, false, false),
    row("Rn4+4", "Rn", 4, 4, 1.42, HALF_PI, 4.765, 0.019, 12.0, 3.9, 0.0, false, false),
    row("Fr", "Fr", 0, 0, 2.88, HALF_PI, 4.9, 0.016, 12.0, 3.9, 0.0, false, false),
    row("Cm6+3", "Cm", 6, 3, 1.801, HALF_PI, 3.326, 0.013, 12.0, 3.9, 0.0, false, false),
    row("Bk6+3", "Bk", 6, 3, 1.761, HALF_PI, 3.339, 0.013, 12.0, 3.9, 0.0, false, false),
    row("Cf6+3", "Cf", 6, 3, 1.75, HALF_PI, 3.313, 0.013, 12.0, 3.9, 0.0, false, false),
    row("Es6+3", "Es", 6, 3, 1.724, HALF_PI, 3.299, 0.012, 12.0, 3.9, 0.0, false, false),
    row("Fm6+3", "Fm", 6, 3, 1.712, HALF_PI, 3.286, 0.012, 12.0, 3.9, 0.0, false, false),
    row("Md6+3", "Md", 6, 3, 1.689, HALF_PI, 3.274, 0.011, 12.0, 3.9, 0.0, false, false),
    row("No6+3", "No", 6, 3, 1.679, HALF_PI, 3.248, 0.011, 12.0, 3.9, 0.0, false, false),
    row("Lw6+3", "Lr", 6, 3, 1.698, HALF_PI, 3.236, 0.011, 12.0, 3.9, 0.0, false, false),
}};

namespace {

// Every atom's count of `OneAndAHalf` bonds, in one pass over the bonds.
std::vector<std::size_t> one_and_a_half_bond_counts(const Molecule& molecule) {
  // There is one counter per atom, and both ends of each bond are looked up through platform::at
  // by atom index.
  std::vector<std::size_t> counts(molecule.atomic_numbers.size(), 0);
  for (const connectivity::BondedPair& bond : molecule.bonds) {
    // Each OneAndAHalf bond raises both of its atoms, so an atom lying on two such bonds ends at
    // 2, the count that match_score rewards in resonant rows.
    if (bond.order == connectivity::BondOrder::OneAndAHalf) {
      ++platform::at(counts, bond.i);
      ++platform::at(counts, bond.j);
    }
  }
  return counts;
}

}  // namespace

// Scans every bond of the molecule for this one atom. Typing a whole molecule this way costs one
// pass over the bonds per atom, whereas type_atoms counts once and passes each count to the other
// overload.
AtomFeatures AtomFeatures::of(const Atom& atom, const Molecule& molecule) {
  const std::vector<std::size_t> counts = one_and_a_half_bond_counts(molecule);
  return of(atom, molecule, platform::at(counts, atom.index));
}

// neighbour_count is held as a double so that match_score can subtract the coordination without a
// cast. has_angle stays false and theta stays 0.0 for atoms with fewer than two neighbours.
AtomFeatures AtomFeatures::of(const Atom& atom, const Molecule& molecule,
                              std::size_t one_and_a_half_bonds) {
  AtomFeatures features{atom.symbol(), static_cast<double>(atom.neighbours.size()), false, 0.0,
                        one_and_a_half_bonds};
  if (atom.neighbours.size() >= 2) {
    features.has_angle = true;
    // Only the first two listed neighbours are used. For an atom with three or more neighbours,
    // the angle, and so the score, depends on the order of its neighbour list.
    features.theta = angle(platform::at(atom.neighbours, 0), atom.index,
                           platform::at(atom.neighbours, 1), molecule.coordinates);
  }
  return features;
}

// Builds fresh features on every call, including a full count of the one-and-a-half bonds over the
// molecule.
double UffAtomType::match_score(const Atom& atom, const Molecule& molecule) const {
  return match_score(AtomFeatures::of(atom, molecule));
}

double UffAtomType::match_score(const AtomFeatures& atom) const {
  // A zeolite oxygen is never chosen by geometry.
  if (name == "O_3_z") return 0.0;
  // A matching element adds 10, which outweighs any coordination difference below 10 neighbours.
  double s = element == atom.symbol ? 10.0 : 0.0;
  // Each neighbour of difference from the row's coordination costs one point. Rows with
  // coordination 0 lose the atom's full neighbour count.
  s = s - std::fabs(atom.neighbour_count - static_cast<double>(coordination));
  // For example, a carbon with four neighbours and an angle of 1.91 scores about 10 − 0 − 0.0002
  // against C_3. Against C_R it scores 10 − 1 − 0.0587 = 8.94, so C_3 wins.
  if (atom.has_angle) s = s - std::fabs(atom.theta - theta0) / PI;
  // The bonus separates rows that would otherwise tie. For a carbon with three neighbours, an
  // angle of 2.0944 and two one-and-a-half bonds, C_R scores 15 and C_2 scores 10. Without the
  // bonus both would score 10, and best_row would take C_2, the later row.
  if (resonant && atom.one_and_a_half_bonds == 2) return s + 5.0;
  return s;
}

// Chooses the geometry from the atom's actual neighbour count, not from the row's coordination,
// with group, d8 and xenon tests where the count alone is not enough.
void UffAtomType::set_geometry(const Atom& atom) {
  switch (atom.neighbours.size()) {
    case 0:
      geometry = Geometry::Unknown;
      break;
    case 1:
      geometry = Geometry::Linear;
      break;
    case 2: {
      // The group is read once and serves both tests: an atom of group 15 or 16 with two
      // neighbours is Bent, and any other atom with two neighbours is Linear.
      const std::uint64_t group = atom.group();
      geometry = group == 15 || group == 16 ? Geometry::Bent : Geometry::Linear;
      break;
    }
    case 3:
      // With three neighbours, only group 15 is pyramidal; every other group, 16 included, is
      // planar.
      geometry = atom.group() == 15 ? Geometry::TrigonalPyramidal : Geometry::TrigonalPlanar;
      break;
    case 4:
      // A d8 atom or xenon with four neighbours is SquarePlanar; any other four-neighbour atom is
      // Tetrahedral.
      geometry =
          atom.is_d8() || atom.symbol() == "Xe" ? Geometry::SquarePlanar : Geometry::Tetrahedral;
      break;
    case 5:
      geometry = Geometry::TrigonalBipyramidal;
      break;
    case 6:
      geometry = Geometry::Octahedral;
      break;
    // Seven or more neighbours all map to Other.
    default:
      geometry = Geometry::Other;
      break;
  }
}

// Built from the row's element symbol alone, so every row of one element returns the same value.
double UffAtomType::electronegativity() const {
  return Atom::from_symbol(element).electronegativity();
}

bool UffAtomType::is_p_block() const { return Atom::from_symbol(element).is_p_block(); }

// The result is derived from the element's group and the row's coordination, never from the atom
// being typed. Groups other than 14, 15 and 16 give None.
Hybridisation UffAtomType::hybridisation() const {
  using enum Hybridisation;
  const std::uint64_t group = Atom::from_symbol(element).group();
  switch (group) {
    case 14: {
      // This table is indexed by coordination: 2 gives Sp, 3 gives Sp2 and 4 gives Sp3. So C_1 is
      // Sp, C_2 and C_R are Sp2, and C_3 is Sp3.
      constexpr std::array<Hybridisation, 5> by_coordination{None, None, Sp, Sp2, Sp3};
      // A coordination of 5 or more falls past the array and gives None, as do 0 and 1.
      return coordination < by_coordination.size() ? by_coordination[coordination] : None;
    }
    case 15: {
      // Coordination 1 gives Sp, 2 gives Sp2, and both 3 and 4 give Sp3. Because N_3, N_R and N_2
      // all have coordination 3, each of them maps to Sp3.
      constexpr std::array<Hybridisation, 5> by_coordination{None, Sp, Sp2, Sp3, Sp3};
      return coordination < by_coordination.size() ? by_coordination[coordination] : None;
    }
    case 16: {
      // Coordination 2 gives Sp3, 1 and 3 give Sp2, and 4 gives None. For example, O_3 and S_3+2
      // map to Sp3, and O_2 maps to Sp2.
      constexpr std::array<Hybridisation, 5> by_coordination{None, Sp2, Sp3, Sp2, None};
      return coordination < by_coordination.size() ? by_coordination[coordination] : None;
    }
    default:
      return None;
  }
}

double UffAtomType::torsion_u() const {
  // By the period of the element: none for the first and seventh.
  static constexpr double BY_PERIOD[] = {0.0, 2.0, 1.25, 0.7, 0.2, 0.1, 0.0};
  // The array is indexed by period minus one, so it needs a period from 1 to 7. Carbon, in period
  // 2, gives 2.0, and silicon, in period 3, gives 1.25.
  return BY_PERIOD[Atom::from_symbol(element).period() - 1];
}

// Scans from row 0 and moves to row r whenever the current choice is not strictly greater, so the
// last of equal best scores wins. With scores 9, 12, 12 the result is 2. A NaN choice is always
// left, since no comparison with it is true.
std::size_t best_row(std::span<const double, UFF_ATOM_TYPE_COUNT> scores) {
  std::size_t chosen = 0;
  for (std::size_t r = 1; r < scores.size(); ++r) {
    // Written as "not strictly greater" so that ties, and scores that are not numbers, move on.
    if (!(scores[chosen] > scores[r])) chosen = r;
  }
  return chosen;
}

namespace {

// Writes every row's score into the caller's buffer, which still holds them afterwards. It then
// copies the winning row and sets the copy's geometry, so the shared table is never changed.
UffAtomType type_from(const AtomFeatures& features, const Atom& atom,
                      std::array<double, UFF_ATOM_TYPE_COUNT>& scores) {
  for (std::size_t r = 0; r < UFF_ATOM_TYPES.size(); ++r) {
    scores[r] = UFF_ATOM_TYPES[r].match_score(features);
  }
  UffAtomType type = UFF_ATOM_TYPES[best_row(scores)];
  type.set_geometry(atom);
  return type;
}

}  // namespace

// This is the single-atom entry. It recounts the one-and-a-half bonds over the whole molecule for
// this one call.
UffAtomType type_atom(const Atom& atom, const Molecule& molecule,
                      std::array<double, UFF_ATOM_TYPE_COUNT>& scores) {
  return type_from(AtomFeatures::of(atom, molecule), atom, scores);
}

// Counts the one-and-a-half bonds once, then types the atoms in the given order, so types[k]
// belongs to atoms[k]. Each atom's count is read by its index field rather than its position in
// the list.
std::vector<UffAtomType> type_atoms(const std::vector<Atom>& atoms, const Molecule& molecule) {
  const std::vector<std::size_t> one_and_a_half_bonds = one_and_a_half_bond_counts(molecule);
  std::vector<UffAtomType> types;
  types.reserve(atoms.size());
  // One buffer serves every atom; type_from overwrites all of its entries each time, so after the
  // loop it holds only the last atom's scores.
  std::array<double, UFF_ATOM_TYPE_COUNT> scores{};
  for (const Atom& atom : atoms) {
    // The atom's index must lie within the molecule's atom count, the size of the counts vector.
    const std::size_t count = platform::at(one_and_a_half_bonds, atom.index);
    types.push_back(type_from(AtomFeatures::of(atom, molecule, count), atom, scores));
  }
  return types;
}

}  // namespace varnu::ff::uff
