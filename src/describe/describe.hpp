// The region description library: region and descriptor files, turning-angle descriptors, key
// points and the twelve-value description run.
//   encodeInt32, decodeInt32, encodeDouble, decodeDouble   little-endian fields (binary_io.hpp)
//   BinaryReader, BinaryWriter      buffered files, short reads and failed writes detected
//   (binary_io.hpp) readContourBinary               contour record -> Contour and its count, or a
//   message (region_file.hpp) readRegionCount                 numRegions of a region file, or a
//   message (region_file.hpp) readRegion                      one region record -> label,
//   pointCount, Contour, or a message (region_file.hpp) turningAngle                    angle
//   between the two neighbours at an offset, in turns (beam_descriptor.hpp) computeBeamDescriptor
//   sigmoid-weighted turning-angle histogram of a point, sum 1 (beam_descriptor.hpp)
//   computeDistanceHistogram        histogram of normalised squared neighbour distances
//   (beam_descriptor.hpp) descriptorWindowCount, kNumBins the description runs' window count and
//   bin count (beam_descriptor.hpp) sampleContourUniform            evenly spaced samples and their
//   indices (key_points.hpp) insertIndexSorted               one index into an ascending list,
//   duplicates refused (key_points.hpp) mergeKeyIndices                 samples plus salient
//   indices -> key indices and points (key_points.hpp) runDescribeRegions, describeRegions   the
//   twelve-value description run (describe_regions_run.hpp)
#pragma once

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/describe_regions_run.hpp"
#include "describe/key_points.hpp"
#include "describe/region_file.hpp"
