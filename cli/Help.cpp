#include "cli/Help.h"

#include "cli/Rules.h"
#include "platform/Words.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::function<const Rules*(const CLI::App*)> rulesOf) : rulesOf(std::move(rulesOf))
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
    // The arguments as they must be given ("INDEX..." for more than one, "[COMMAND]" for one that
    // may be left out), the options that must be given, then the others.
    std::string make_usage(const CLI::App* app, std::string name) const override
    {
        const Rules* rules = rulesOf(app);
        if (!rules)
            return "Usage: " + name + " COMMAND [ARGUMENTS] [OPTIONS]\n";
        std::vector<std::string> words = {name};
        for (const CLI::Option* option : app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            const std::string argument = option->get_name() + (option->get_expected_max() > 1 ? "..." : "");
            words.push_back(rules->isRequired(option) ? argument : "[" + argument + "]");
        }
        for (const std::string& required : rules->required())
            words.push_back(required);
        if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
            words.push_back("[OPTIONS]");
        return "Usage: " + joined(words) + "\n";
    }

private:
    std::function<const Rules*(const CLI::App*)> rulesOf;
};

} // namespace

void useOurHelp(CLI::App& app, std::function<const Rules*(const CLI::App*)> rulesOf)
{
    app.formatter(std::make_shared<HelpFormatter>(std::move(rulesOf)));
}
