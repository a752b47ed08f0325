add_executable(graphs_bench graphs_bench.cpp)
target_link_libraries(graphs_bench PRIVATE benchmark::benchmark tunewell_graphs tunewell_device Qt6::Gui)
