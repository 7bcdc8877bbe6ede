/*
 * Builds a form with one row per band setting and an OK/Cancel box. kindChanged shows only the
 * rows the chosen kind uses and enables OK only when the band can be built. setBand loads an
 * existing band into the fields, and band() and drawn() read the fields back. Both setBand and
 * band() go through the Kind enum, so the combo's entries and the enum must stay in the same
 * order.
 */
#include "views/SeriesBandDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

// Both ratio combos list `earlier`. The denominator starts on the second entry when there are at
// least two, so with {"A", "B"} the default ratio is A/B rather than A/A.
SeriesBandDialog::SeriesBandDialog(const QStringList& earlier, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Band"));
    setObjectName(QStringLiteral("series_band_dialog"));
    auto* form = new QFormLayout(this);

    name_edit = new QLineEdit(this);
    name_edit->setPlaceholderText(QStringLiteral("from the wavelengths"));
    form->addRow(QStringLiteral("Name:"), name_edit);

    kind_combo = new QComboBox(this);
    // These four entries are indexed by the Kind enum (Mean 0, Integral 1, Peak 2, Ratio 3), so
    // reordering them changes what every index comparison below means.
    kind_combo->addItems({QStringLiteral("Mean over a window"),
                          QStringLiteral("Integral over a window"), QStringLiteral("Tracked peak"),
                          QStringLiteral("Ratio of two bands")});
    form->addRow(QStringLiteral("Follows:"), kind_combo);

    // A wavelength in nm to two decimals.
    const auto nanometres = [this, form](const QString& label, double low, double high,
                                         double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setRange(low, high);
        box->setDecimals(2);
        box->setSuffix(QStringLiteral(" nm"));
        box->setValue(value);
        form->addRow(label, box);
        return box;
    };
    centre_spinbox = nanometres(QStringLiteral("Centre:"), 0.0, 100000.0, 546.07);
    // The minimum of 0.01 nm keeps the half width above zero, so a window always has some width.
    half_width_spinbox = nanometres(QStringLiteral("Half width:"), 0.01, 10000.0, 2.0);

    drawn_combo = new QComboBox(this);
    drawn_combo->addItems({QStringLiteral("Centre (nm)"), QStringLiteral("Height above baseline"),
                           QStringLiteral("FWHM above baseline (nm)")});
    form->addRow(QStringLiteral("Chart shows:"), drawn_combo);

    numerator_combo = new QComboBox(this);
    numerator_combo->addItems(earlier);
    form->addRow(QStringLiteral("Numerator:"), numerator_combo);
    denominator_combo = new QComboBox(this);
    denominator_combo->addItems(earlier);
    denominator_combo->setCurrentIndex(earlier.size() > 1 ? 1 : 0);
    form->addRow(QStringLiteral("Denominator:"), denominator_combo);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    // Connected only after every field and the button box exist, because kindChanged touches all
    // of them. addItems already moved the combo to Mean before this connect, so that change went
    // unheard and the explicit call below sets up the Mean rows.
    connect(kind_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SeriesBandDialog::kindChanged);
    kindChanged();
}

void SeriesBandDialog::kindChanged() {
    const int kind = kind_combo->currentIndex();
    // The form layout created in the constructor with this dialog as its parent.
    auto* form = qobject_cast<QFormLayout*>(layout());
    const auto show = [form](QWidget* field, bool on) {
        field->setVisible(on);
        // Hides the row's label with its field, so a hidden row leaves no stray label behind.
        if (QWidget* label = form->labelForField(field))
            label->setVisible(on);
    };
    show(centre_spinbox, kind != Ratio);
    show(half_width_spinbox, kind != Ratio);
    show(drawn_combo, kind == Peak);
    show(numerator_combo, kind == Ratio);
    show(denominator_combo, kind == Ratio);
    // The constructor's button box is the only one. With a single earlier band, the Ratio kind
    // disables OK.
    if (QPushButton* ok = findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok))
        // A ratio needs two earlier bands.
        ok->setEnabled(kind != Ratio || numerator_combo->count() >= 2);
    // Resizes the dialog to the rows now shown, so hiding rows does not leave empty space.
    adjustSize();
}

void SeriesBandDialog::setBand(const SeriesBand& band, int drawn) {
    name_edit->setText(band.name);
    switch (band.kind) {
    case SeriesBand::Kind::Window:
        // A window band maps to one of two entries by its integral flag: false gives Mean and true
        // gives Integral.
        kind_combo->setCurrentIndex(band.integral ? Integral : Mean);
        break;
    case SeriesBand::Kind::Peak:
        kind_combo->setCurrentIndex(Peak);
        break;
    case SeriesBand::Kind::Ratio:
        kind_combo->setCurrentIndex(Ratio);
        numerator_combo->setCurrentIndex(band.numerator);
        denominator_combo->setCurrentIndex(band.denominator);
        break;
    }
    // A ratio has no centre or half width, so those boxes keep their current values.
    if (band.kind != SeriesBand::Kind::Ratio) {
        centre_spinbox->setValue(band.centre);
        half_width_spinbox->setValue(band.half_width);
    }
    // Set for every kind, but drawn() reports it only while the kind is Peak.
    drawn_combo->setCurrentIndex(drawn);
    kindChanged();
}

SeriesBand SeriesBandDialog::band() const {
    SeriesBand band;
    switch (kind_combo->currentIndex()) {
    case Ratio:
        band =
            SeriesBand::ratio(numerator_combo->currentIndex(), denominator_combo->currentIndex());
        break;
    case Peak:
        band = SeriesBand::peak(centre_spinbox->value(), half_width_spinbox->value());
        break;
    // Covers both Mean and Integral. The integral flag is true only for the Integral entry.
    default:
        band = SeriesBand::window(centre_spinbox->value(), half_width_spinbox->value(),
                                  kind_combo->currentIndex() == Integral);
        break;
    }
    // Surrounding spaces are dropped, so "  A " becomes "A". A blank name stays empty.
    band.name = name_edit->text().trimmed();
    return band;
}

int SeriesBandDialog::drawn() const {
    // Any kind other than Peak reports 0.
    return kind_combo->currentIndex() == Peak ? drawn_combo->currentIndex() : 0;
}
