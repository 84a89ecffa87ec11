# computeGradientImages and computeGradientMagnitude next to their two Sobel calls and a plain loop
# of the transcendental work.
add_executable(gradient_images_bench gradient_images_bench.cpp)
target_link_libraries(gradient_images_bench PRIVATE describe_contrast benchmark::benchmark
                      salient_strict_fp salient_warnings)
