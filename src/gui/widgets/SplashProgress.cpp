/*
 * Sets up a centred progress bar that starts at zero of max_steps steps.
 */
#include "SplashProgress.h"

SplashProgress::SplashProgress(int max_steps, QWidget* parent)
    : QProgressBar(parent) {
    setMaximum(max_steps);
    setValue(0);
    setAlignment(Qt::AlignCenter);
}
