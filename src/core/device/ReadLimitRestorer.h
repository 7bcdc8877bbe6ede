#pragma once

#include <memory>

class Serial;

// Puts a port's read limit back when the scope ends; a port that has failed by then is left as
// it is.
class ReadLimitRestorer {
public:
    explicit ReadLimitRestorer(const std::shared_ptr<Serial>& port);
    ~ReadLimitRestorer();
    ReadLimitRestorer(const ReadLimitRestorer&) = delete;
    ReadLimitRestorer& operator=(const ReadLimitRestorer&) = delete;

    double previous() const { return previous_; }

private:
    std::shared_ptr<Serial> port_;
    double previous_;
};
