# Read by CTest in the sanitizer build: the options every test runs with, and so every program a
# test starts. Options already set by the caller come after ours and win.
set(ENV{ASAN_OPTIONS} "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:$ENV{ASAN_OPTIONS}")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:$ENV{UBSAN_OPTIONS}")
set(ENV{LSAN_OPTIONS} "suppressions='${CMAKE_CURRENT_LIST_DIR}/lsan.supp':$ENV{LSAN_OPTIONS}")
