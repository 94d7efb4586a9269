// The one place CLI11 is compiled (it takes long): the spec's options laid out as a CLI11 app
// for the parse and the help, its faults put into the programs' words.
#include "cmdline/arguments.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace cmdline {

namespace {

// The app for the spec, its options bound to `arguments`. -h and --help are flags of every
// command; --version of those that have a version line.
void layOut(const CommandSpec& spec, CLI::App& app, ParsedArguments& arguments) {
  app.description(std::string(spec.description));
  app.footer(std::string(spec.footer));
  app.set_help_flag("-h,--help", "Print this help and exit");
  if (!spec.version.empty()) {
    app.set_version_flag("--version", std::string(spec.version), "Print the version and exit");
  }
  app.allow_extras(true);
  app.positionals_at_end(false);
  app.get_formatter()->column_width(spec.columnWidth);
  arguments.values.assign(spec.options.size(), std::string());
  arguments.given.assign(spec.options.size(), false);
  std::vector<CLI::Option*> added;
  for (std::size_t k = 0; k < spec.options.size(); ++k) {
    const OptionSpec& o = spec.options[k];
    if (o.flag) {
      added.push_back(app.add_flag(std::string(o.name))->description(std::string(o.help)));
    } else {
      added.push_back(app.add_option(std::string(o.name), arguments.values[k], std::string(o.help))
                          ->type_name(std::string(o.typeName)));
    }
  }
  // Told to CLI11 for the help ("Excludes: --end"); the fault is excludedPairFault's, once the
  // values have been checked.
  for (const ExcludedPair& pair : spec.excludes) {
    const std::int32_t first = optionIndex(spec, pair.first);
    const std::int32_t second = optionIndex(spec, pair.second);
    if (first >= 0 && second >= 0) {
      added[static_cast<std::size_t>(first)]->excludes(added[static_cast<std::size_t>(second)]);
    }
  }
  if (!spec.filesName.empty()) {
    app.add_option(std::string(spec.filesName), arguments.files, std::string(spec.filesHelp))
        ->type_name(std::string(spec.filesTypeName));
  }
}

// An argument that is an option's name, alone or with its value after '='.
bool namesAnOption(const CommandSpec& spec, std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  if (name == "-h" || name == "--help" || name == "--version") return true;
  return optionIndex(spec, name) >= 0;
}

// CLI11's own faults in the programs' words: the option, what was wrong, what is expected.
std::string parseFault(const CommandSpec& spec, const CLI::ParseError& e) {
  const std::string what = e.what();
  if (e.get_name() == "ArgumentMismatch") {
    const std::string name = what.substr(0, what.find(':'));
    const std::string expected(expectedOf(spec, name));
    if (what.find("missing") != std::string::npos || what.find("at least") != std::string::npos ||
        what.find("At least") != std::string::npos) {
      return name + ": no value given; expected " + expected;
    }
    return name + ": given more than once; expected it once, with " + expected;
  }
  return what;
}

}  // namespace

std::int32_t optionIndex(const CommandSpec& spec, std::string_view name) {
  for (std::size_t k = 0; k < spec.options.size(); ++k) {
    if (spec.options[k].name == name) return static_cast<std::int32_t>(k);
  }
  return -1;
}

std::string_view expectedOf(const CommandSpec& spec, std::string_view name) {
  const std::int32_t k = optionIndex(spec, name);
  if (k < 0) return "a value";
  return spec.options[static_cast<std::size_t>(k)].expected;
}

ParseResult parseArguments(const CommandSpec& spec, int argc, const char* const* argv,
                           ParsedArguments& arguments, std::string& message) {
  // An option followed by another option's name has been given no value: CLI11 would take the
  // name as the value (a file called --zone).
  for (int k = 1; k + 1 < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--") break;
    const std::int32_t option = optionIndex(spec, argument);
    if (option < 0 || spec.options[static_cast<std::size_t>(option)].flag) continue;
    if (namesAnOption(spec, argv[k + 1])) {
      message = std::string(argument) + ": no value given; expected " +
                std::string(expectedOf(spec, argument));
      return ParseResult::Fault;
    }
    ++k;  // its value
  }

  CLI::App app{"", std::string(spec.program)};
  layOut(spec, app, arguments);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    arguments.helpAsked = true;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return ParseResult::Shown;
  } catch (const CLI::ExcludesError&) {
    // Checked last, by the program (excludedPairFault): every value has been taken by now.
  } catch (const CLI::ParseError& e) {
    message = parseFault(spec, e);
    return ParseResult::Fault;
  }
  for (std::size_t k = 0; k < spec.options.size(); ++k) {
    arguments.given[k] = app.count(std::string(spec.options[k].name)) != 0;
  }
  arguments.remaining = app.remaining();
  return ParseResult::Parsed;
}

void showHelp(const CommandSpec& spec) {
  CLI::App app{"", std::string(spec.program)};
  ParsedArguments unused;
  layOut(spec, app, unused);
  std::fputs(app.help().c_str(), stdout);
}

std::string excludedPairFault(const CommandSpec& spec, const ParsedArguments& arguments) {
  for (const ExcludedPair& pair : spec.excludes) {
    const std::int32_t first = optionIndex(spec, pair.first);
    const std::int32_t second = optionIndex(spec, pair.second);
    if (first >= 0 && second >= 0 && arguments.given[static_cast<std::size_t>(first)] &&
        arguments.given[static_cast<std::size_t>(second)]) {
      return std::string(pair.second) + ": given with " + std::string(pair.first) +
             "; expected one of the two";
    }
  }
  return {};
}

}  // namespace cmdline
