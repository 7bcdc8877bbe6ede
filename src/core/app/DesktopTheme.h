#pragma once

// Whether the desktop is set to a dark colour scheme. On Linux this reads the desktop's
// colour-scheme setting (GNOME's "color-scheme", else a theme name ending in "-dark", else the
// GTK_THEME variable); when nothing can be read the answer is light.
namespace DesktopTheme {

bool isDark();

} // namespace DesktopTheme
