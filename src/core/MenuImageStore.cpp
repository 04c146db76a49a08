/*
 * Keeps one process-wide pointer to the installed store, null until set.
 */
#include "core/MenuImageStore.h"

namespace varnel {

namespace {
IMenuImageStore* gStore = nullptr;
}

void SetMenuImageStore(IMenuImageStore* store) { gStore = store; }
IMenuImageStore* MenuImageStore() { return gStore; }

}  // namespace varnel
