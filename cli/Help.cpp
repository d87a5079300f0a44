#include "cli/Help.h"

#include <CLI/CLI.hpp>

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter()
    {
        column_width(32);
        label("Positionals", "Arguments");
        label("Subcommands", "Commands");
        label("SUBCOMMAND", "COMMAND");
    }
    // An argument shows its name alone; an option that takes a value, the value's name.
    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (option->get_positional() || option->get_expected_max() == 0)
            return {};
        return " " + option->get_type_name();
    }
};

} // namespace

void useOurHelp(CLI::App& app) { app.formatter(std::make_shared<HelpFormatter>()); }
