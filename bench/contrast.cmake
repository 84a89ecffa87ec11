# computeGradientImages next to its two Sobel calls and a plain loop of its transcendental work.
add_executable(gradient_images_bench gradient_images_bench.cpp)
target_link_libraries(gradient_images_bench PRIVATE describe_contrast benchmark::benchmark
                      salient_strict_fp salient_warnings)
