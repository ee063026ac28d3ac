#pragma once
// What the user is told when the engine does not start, or starts on a
// device at another rate: the alert's title and text. The window's Start
// button shows them as an alert; the application without a window prints
// them as one line.
#include <exception>
#include <string>

namespace fuzzmoor {

struct EngineStartAlert {
    std::string title;
    std::string text;
};

/// "Sample Rate Mismatch": the rates as whole numbers, the fraction dropped.
EngineStartAlert sampleRateMismatchAlert(double requested, double deviceRate);

/// The mismatch alert for a device error of that kind; otherwise
/// "Couldn’t Start Engine" with the error's description.
EngineStartAlert engineStartAlert(const std::exception& error);

}  // namespace fuzzmoor
