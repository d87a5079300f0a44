/*
 * Joins a failure's message and reason; a std::exception of another type gives its what() alone.
 */
#include "edit/Notices.h"

std::string describe(const std::exception& failure)
{
    std::string text = failure.what();
    const auto* ours = dynamic_cast<const Exception*>(&failure);
    if (ours && !ours->reason().empty() && text.find(ours->reason()) == std::string::npos)
        text += ": " + ours->reason();
    return text;
}
