#include "MPRAPI.h"

// The hooks are the library's diagnostic outlet and deliberately do nothing:
// no text is read, so any argument, a null one included, is safe.
// NOLINTBEGIN(bugprone-reserved-identifier)
void _debug(const char* /*lpszText*/, ...) {}
void _fdebug(const char* /*lpszText*/) {}
void _info(const char* /*lpszText*/, ...) {}
void _warning(const char* /*lpszText*/, ...) {}
void _error(const char* /*lpszText*/, ...) {}
void _fatal(const char* /*lpszText*/, ...) {}
// NOLINTEND(bugprone-reserved-identifier)
