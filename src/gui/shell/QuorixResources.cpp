#include "QuorixResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initQuorixResources() {
    Q_INIT_RESOURCE(quorix);
}

namespace QuorixResources {

void init() {
    static const bool done = [] {
        initQuorixResources();
        return true;
    }();
    static_cast<void>(done);
}

} // namespace QuorixResources
