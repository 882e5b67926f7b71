// The one switch behind the font, colour and text-width caches. QUILLKIT_NO_CACHE is read at the
// first cache use and never again, so all three caches agree for the whole run.
#pragma once

// -1 until the first cache use; then 1 when QUILLKIT_NO_CACHE is exactly "1" or "on", else 0.
extern int caching_disabled;

// Settles `caching_disabled` on the first call and answers whether the caches are off.
bool caching_is_disabled();
