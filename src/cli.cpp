#include "cli.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "ff/forcefield.hpp"
#include "ff/rb/core.hpp"
#include "ff/uff/core.hpp"
#include "io/xyz.hpp"
#include "molecule.hpp"
#include "opt/sd.hpp"
#include "platform/fatal.hpp"
#include "platform/utf8.hpp"

namespace varnu {

namespace {

constexpr std::string_view NAME = "varnu";
constexpr std::string_view VERSION = "0.1.1";
constexpr std::string_view AUTHOR = "The varnu developers";
constexpr std::string_view ABOUT = "Molecular molecule optimization with forcefields";

constexpr int USAGE_STATUS = 2;

// Help headed by name and version, author and about text; positionals shown by value name.
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    return fmt::format("{} {}\n{}\n{}\n\n", app->get_name(), VERSION, AUTHOR,
                       app->get_description());
  }

  std::string make_option_usage(const CLI::Option* option) const override {
    return option->get_type_name();
  }
};

// The command-line definition handed to the parser.
std::unique_ptr<CLI::App> command() {
  auto app = std::make_unique<CLI::App>(std::string(ABOUT), std::string(NAME));
  app->formatter(std::make_shared<HelpFormatter>());
  app->set_version_flag("-V,--version", fmt::format("{} {}", NAME, VERSION));
  app->add_option("xyz-filename")->required()->type_name("XYZ_FILENAME");
  app->add_option("-f,--forcefield")->type_name("FORCEFIELD")->default_val("UFF");
  return app;
}

// A write failure (a closed pipe) is ignored: the exit status stays what it would have been.
void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

[[noreturn]] void usage_error(const CLI::App& app, const std::string& invocation,
                              std::string_view error) {
  std::string usage;
  if (auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter())) {
    usage = formatter->make_usage(&app, invocation);
  }
  put(stderr, fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", error, usage));
  std::exit(USAGE_STATUS);
}

std::string invocation_name(int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr) return std::string(NAME);
  std::string_view path = argv[0];
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Runs one step of the sequence. Running out of memory inside it is reported once, here, as a
// fatal stop that names the step; what the step had allocated is released on the way out.
template <class Step>
decltype(auto) step(std::string_view what, Step&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    platform::fatal(fmt::format("Ran out of memory while {}", what));
  }
}

}  // namespace

Args Args::parse(int argc, const char* const* argv) {
  std::unique_ptr<CLI::App> app = command();
  const std::string invocation = invocation_name(argc, argv);

  std::vector<std::string> given;
  for (int n = 1; n < argc; ++n) {
    if (!platform::is_valid_utf8(argv[n])) {
      usage_error(*app, invocation, "invalid UTF-8 was detected in one or more arguments");
    }
    given.emplace_back(argv[n]);
  }

  // The parser takes the arguments last first. It reads "--forcefield=" as the flag without a
  // value, so that spelling of the empty name is handed over as the flag and an empty argument.
  std::vector<std::string> arguments;
  bool options_ended = false;
  for (std::string& argument : given) {
    if (!options_ended && argument == "--forcefield=") {
      arguments.emplace_back("--forcefield");
      arguments.emplace_back();
      continue;
    }
    options_ended = options_ended || argument == "--";
    arguments.push_back(std::move(argument));
  }
  std::reverse(arguments.begin(), arguments.end());

  try {
    app->parse(arguments);
  } catch (const CLI::CallForHelp&) {
    put(stdout, app->get_formatter()->make_help(app.get(), invocation, CLI::AppFormatMode::Normal));
    std::exit(EXIT_SUCCESS);
  } catch (const CLI::CallForVersion& version) {
    put(stdout, fmt::format("{}\n", version.what()));
    std::exit(EXIT_SUCCESS);
  } catch (const CLI::ParseError& error) {
    usage_error(*app, invocation, error.what());
  }

  Args args;
  args.xyz_filename = app->get_option("xyz-filename")->as<std::string>();
  args.forcefield = app->get_option("--forcefield")->as<std::string>();
  return args;
}

void run(Args args) {
  // The molecule comes first: its stops are reported before the force-field name is looked at.
  Molecule molecule =
      step("reading the molecule", [&] { return Molecule::from_xyz_file(args.xyz_filename); });

  std::unique_ptr<ff::ForceField> forcefield;
  if (args.forcefield == "RB") {
    forcefield = step("building the RB force field",
                      [&] { return std::make_unique<ff::rb::RbForceField>(molecule); });
  } else if (args.forcefield == "UFF") {
    forcefield = step("building the UFF force field",
                      [&] { return std::make_unique<ff::uff::UffForceField>(molecule); });
  } else {
    platform::fatal("Cannot set a forcefield. Unknown type");
  }

  step("optimising", [&] { opt::optimise(molecule, *forcefield); });
  forcefield.reset();

  step("writing opt.xyz", [&] { io::write_xyz("opt.xyz", molecule); });
}

}  // namespace varnu
