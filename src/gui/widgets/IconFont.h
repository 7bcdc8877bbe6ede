#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Icons drawn from icon fonts, named "<set>.<icon>":
//   mdi6  Material Design Icons 6           mdi6.play
//   mdi   Material Design Icons 5           mdi.delete
//   fa    Font Awesome 4                    fa.refresh
//   ei    Elusive Icons                     ei.adjust-alt
//   ph    Phosphor; a -thin, -light, -bold or -fill suffix picks that weight, none the regular
//         one                               ph.arrows-clockwise-bold
// Icon names are those of the set's own style sheet, without its class prefix. A set's font and
// name table are loaded from the resources the first time one of its icons is asked for.
// Use from the GUI thread only.
class IconFont {
public:
    IconFont() = delete;

    // The named icon, drawn in the colour (the palette's window text colour when the colour is
    // invalid) at any size the icon is asked for. An unknown name gives a null icon and a warning.
    static QIcon icon(const QString& name, const QColor& color);

    // Whether icon() draws this name. Logs nothing.
    static bool hasIcon(const QString& name);
};
