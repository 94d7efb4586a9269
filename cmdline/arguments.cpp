// The one place CLI11 is compiled (it takes long): the layout's options laid out as a CLI11 app
// for the parse and the help, its faults put into the programs' words.
#include "cmdline/arguments.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace cmdline {

namespace {

// The app for the layout, its options bound to `arguments`. -h and --help are flags of every
// command; --version of those that have a version line.
void layOut(const CommandLayout& layout, CLI::App& app, ParsedArguments& arguments) {
  app.description(std::string(layout.description));
  app.footer(std::string(layout.footer));
  app.set_help_flag("-h,--help", "Print this help and exit");
  if (!layout.version.empty()) {
    app.set_version_flag("--version", std::string(layout.version), "Print the version and exit");
  }
  app.allow_extras(true);
  app.positionals_at_end(false);
  app.get_formatter()->column_width(layout.columnWidth);
  arguments.values.assign(layout.options.size(), std::string());
  arguments.given.assign(layout.options.size(), false);
  std::vector<CLI::Option*> added;
  for (std::size_t k = 0; k < layout.options.size(); ++k) {
    const OptionSpec& o = layout.options[k];
    if (o.flag) {
      added.push_back(app.add_flag(std::string(o.name))->description(std::string(o.help)));
    } else {
      added.push_back(app.add_option(std::string(o.name), arguments.values[k], std::string(o.help))
                          ->type_name(std::string(o.typeName)));
    }
  }
  // Told to CLI11 for the help ("Excludes: --end"); the fault is excludedPairFault's, once the
  // values have been checked.
  for (const ExcludedPair& pair : layout.excludes) {
    const std::int32_t first = optionIndex(layout, pair.first);
    const std::int32_t second = optionIndex(layout, pair.second);
    if (first >= 0 && second >= 0) {
      added[static_cast<std::size_t>(first)]->excludes(added[static_cast<std::size_t>(second)]);
    }
  }
  if (!layout.filesName.empty()) {
    app.add_option(std::string(layout.filesName), arguments.files, std::string(layout.filesHelp))
        ->type_name(std::string(layout.filesTypeName));
  }
}

// An argument that is an option's name, alone or with its value after '='.
bool namesAnOption(const CommandLayout& layout, std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  if (name == "-h" || name == "--help" || name == "--version") return true;
  return optionIndex(layout, name) >= 0;
}

// CLI11's own faults in the programs' words: the option, what was wrong, what is expected.
std::string parseFault(const CommandLayout& layout, const CLI::ParseError& e) {
  const std::string what = e.what();
  if (e.get_name() == "ArgumentMismatch") {
    const std::string name = what.substr(0, what.find(':'));
    const std::string expected(expectedOf(layout, name));
    if (what.find("missing") != std::string::npos || what.find("at least") != std::string::npos ||
        what.find("At least") != std::string::npos) {
      return name + ": no value given; expected " + expected;
    }
    return name + ": given more than once; expected it once, with " + expected;
  }
  return what;
}

}  // namespace

std::int32_t optionIndex(const CommandLayout& layout, std::string_view name) {
  for (std::size_t k = 0; k < layout.options.size(); ++k) {
    if (layout.options[k].name == name) return static_cast<std::int32_t>(k);
  }
  return -1;
}

std::string_view expectedOf(const CommandLayout& layout, std::string_view name) {
  const std::int32_t k = optionIndex(layout, name);
  if (k < 0) return "a value";
  return layout.options[static_cast<std::size_t>(k)].expected;
}

ParseResult parseArguments(const CommandLayout& layout, int argc, const char* const* argv,
                           ParsedArguments& arguments, std::string& message) {
  // An option followed by another option's name has been given no value: CLI11 would take the
  // name as the value (a file called --zone).
  for (int k = 1; k + 1 < argc; ++k) {
    const std::string_view argument = argv[k];
    if (argument == "--") break;
    const std::int32_t option = optionIndex(layout, argument);
    if (option < 0 || layout.options[static_cast<std::size_t>(option)].flag) continue;
    if (namesAnOption(layout, argv[k + 1])) {
      message = std::string(argument) + ": no value given; expected " +
                std::string(expectedOf(layout, argument));
      return ParseResult::Fault;
    }
    ++k;  // its value
  }

  CLI::App app{"", std::string(layout.program)};
  layOut(layout, app, arguments);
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
    message = parseFault(layout, e);
    return ParseResult::Fault;
  }
  for (std::size_t k = 0; k < layout.options.size(); ++k) {
    arguments.given[k] = app.count(std::string(layout.options[k].name)) != 0;
  }
  arguments.remaining = app.remaining();
  return ParseResult::Parsed;
}

void showHelp(const CommandLayout& layout) {
  CLI::App app{"", std::string(layout.program)};
  ParsedArguments unused;
  layOut(layout, app, unused);
  std::fputs(app.help().c_str(), stdout);
}

std::string excludedPairFault(const CommandLayout& layout, const ParsedArguments& arguments) {
  for (const ExcludedPair& pair : layout.excludes) {
    const std::int32_t first = optionIndex(layout, pair.first);
    const std::int32_t second = optionIndex(layout, pair.second);
    if (first >= 0 && second >= 0 && arguments.given[static_cast<std::size_t>(first)] &&
        arguments.given[static_cast<std::size_t>(second)]) {
      return std::string(pair.second) + ": given with " + std::string(pair.first) +
             "; expected one of the two";
    }
  }
  return {};
}

}  // namespace cmdline
