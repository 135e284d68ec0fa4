// Sanitizer defaults of every fuzz target (ASAN_OPTIONS still overrides them).
//
// No allocation stacks: the frame-pointer unwinder walks on into the system Qt libraries,
// built without frame pointers, and records stack garbage as frames, so nearly every
// allocation adds a new trace to the sanitizer's stack store, which is never freed. A long run
// then grows to a gigabyte and slows down tenfold. To see where a faulty block was allocated,
// rerun the crash with ASAN_OPTIONS=malloc_context_size=30:fast_unwind_on_malloc=0.
// Weak, so that a target with needs of its own defines the defaults itself (and keeps these).
extern "C" __attribute__((weak)) const char *__asan_default_options()
{
    return "malloc_context_size=0";
}
