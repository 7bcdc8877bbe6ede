#pragma once

class QApplication;
class QPalette;

// The application's dark and light themes: a whole-application palette, the "Fusion" style and
// the shared style sheet that refers to the palette's colours.
namespace SetStylesheet {

QPalette darkPalette();
QPalette lightPalette();

void dark(QApplication& app);
void light(QApplication& app);

// The "Fusion" style (with visible check boxes in menus, see MenuIndicatorStyle) and the style
// sheet of the compiled-in resources.
void applyBaseTheme(QApplication& app);

} // namespace SetStylesheet
