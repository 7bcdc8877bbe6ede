#pragma once

#include <functional>
#include <utility>
#include <vector>

class QSplashScreen;
class SplashProgress;

// The program's entry: identity, log file, handler of unexpected errors, theme, splash screen
// with its loading stages, and the main window.
namespace Startup {

int main(int argc, char* argv[]);

// Creates and shows the splash screen; returns it with its progress bar.
std::pair<QSplashScreen*, SplashProgress*> splashScreen();

// The loading stages run while the splash is shown, in order; the bar advances after each.
const std::vector<std::function<void()>>& loadingStages();

// Runs every loading stage, advancing the bar by one after each.
void runLoadingStages(SplashProgress* progress);

} // namespace Startup
