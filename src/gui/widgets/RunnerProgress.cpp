/*
 * A centred bar whose maximum is max_steps; a non-empty text replaces the default format.
 */
#include "widgets/RunnerProgress.h"

RunnerProgress::RunnerProgress(QWidget* parent, int max_steps, const QString& text)
    : QProgressBar(parent) {
    setMaximum(max_steps);
    setAlignment(Qt::AlignCenter);
    if (!text.isEmpty())
        setFormat(text);
}
