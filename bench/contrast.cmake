# computeGradientImages and computeGradientMagnitude next to their two Sobel calls and a plain loop
# of the transcendental work.
add_executable(gradient_images_bench gradient_images_bench.cpp)
target_link_libraries(gradient_images_bench PRIVATE contrast benchmark::benchmark
                      salient_strict_fp salient_warnings)

# The contrast run against the literal loop on a 4000 x 3000 image (run-describe-bench.sh).
add_executable(contrast_description_bench contrast_description_bench.cpp)
target_link_libraries(contrast_description_bench PRIVATE description_bench_support
                      contrast contrast_run opencv_core opencv_imgproc opencv_imgcodecs
                      salient_warnings)
