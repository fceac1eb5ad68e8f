// Texts of the library's log in its 8-bit encoding.
//
// Source files write the log's Chinese texts once, in UTF-8. On Windows the
// log is written in the GBK code page (936) like every other 8-bit text of the
// library; natively it stays UTF-8.
#pragma once

namespace jxlpr {

// The text in the log's encoding. The result stays valid for the life of the
// process (conversions are cached), so it can be used as a format string.
const char* LogText(const char* utf8);

} // namespace jxlpr
