#pragma once

#include <QProgressBar>

// The progress bar on the splash screen: one step per loading stage, text centred.
class SplashProgress : public QProgressBar {
    Q_OBJECT

public:
    explicit SplashProgress(int max_steps = 15, QWidget* parent = nullptr);
};
