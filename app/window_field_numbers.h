// The window's fields read as the console reads its options: the whole text is the number, or
// the field is refused. "0.2abc" is no interval and "5abc" no sample count, where atof and atoi
// would make them 0.2 and 5 and the run would go on with what was not asked for. The interval is
// read as every period is, by parse_seconds (frame/option_text.h).
#pragma once

#include <string>

// A whole decimal number, with an optional sign, within int.
bool field_count(const std::string& text, int& count);

// A process id: decimal digits only, 1 or more and within int.
bool field_process_id(const std::string& text, int& pid);
