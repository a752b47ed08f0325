add_executable(gui_bench gui_bench.cpp)
target_link_libraries(gui_bench PRIVATE benchmark::benchmark tunewell_windows tunewell_benchsupport)
add_executable(quiet_bench quiet_bench.cpp floor_window.cpp)
# Xlib for the stand-in game that covers the window.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(quiet_bench PRIVATE benchmark::benchmark tunewell_windows tunewell_benchsupport
    PkgConfig::BENCH_X11)

# Beside the program in bench/startup_time.py.
add_executable(bare_window bare_window.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
