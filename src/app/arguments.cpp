/*
 * Turns the command line into a StartupArguments value by independent searches of the list, so the
 * order of the options doesn't matter and several can apply at once.
 */
#include "app/arguments.h"

#include <optional>

namespace Studio {
namespace {

// The argument after the first occurrence of option; nothing when the option is
// missing or last.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& option)
{
    // Only the first occurrence counts, and what follows is taken as it stands, even if it looks
    // like another option.
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

} // namespace

StartupArguments readArguments(const QStringList& arguments)
{
    StartupArguments result;

    if (const auto job = valueAfter(arguments, QStringLiteral("--render-job"))) {
        result.renderWorker = true;
        result.renderJobFolder = *job;
    }

    result.demo = arguments.contains(QStringLiteral("--demo"));
    if (!result.demo) {
        // Starts at 1 so that the program's own name is never taken for a project.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments.at(i).endsWith(QStringLiteral(".vstudio"), Qt::CaseInsensitive)) {
                result.projectFile = arguments.at(i);
                break;
            }
        }
    }

    if (const auto shot = valueAfter(arguments, QStringLiteral("--screenshot"))) {
        result.screenshot = true;
        result.screenshotFile = *shot;
    }
    return result;
}

} // namespace Studio
