// The region description library: region and descriptor files, turning-angle descriptors, key
// points and the twelve-value description run.
// binary_io.hpp
//   encodeInt32, decodeInt32, encodeDouble, decodeDouble   little-endian fields, any host
//   BinaryReader             io's FileReader with readInt32 (open: the reader or the message),
//                            for region and descriptor files
//   BinaryWriter             little-endian fields through io's FileWriter, failures remembered
// region_format.hpp        the region file's layout: ContourRecord, RegionRecord
// region_file.hpp
//   readContourBinary        contour record -> ContourRecord (Contour, count as stored) or error
//   readRegionCount          numRegions of a region file, or the error
//   readRegion               region record -> RegionRecord (label, pointCount, Contour) or error
//   readRegionInto           the same into a record whose count is set before its points
//   readRegionFile           the one loop over a whole region file
// region_file_writer.hpp   RegionFileWriter: numRegions, label + contour records; empty on failure
// beam_descriptor.hpp
//   turningAngle             angle between the two neighbours at an offset, in turns
//   computeBeamDescriptor    sigmoid-weighted turning-angle histogram of a point, summing to 1
//   computeBeamDescriptors   every point's beam descriptor, the values the twelve-value run writes
//   computeDistanceHistogram histogram of min-max normalised squared neighbour distances
//   descriptorWindowCount, kNumBins   window count and bin count of the description runs
// key_points.hpp
//   sampleContourUniform     evenly spaced samples from index 0 and their indices
//   insertIndexSorted        one index into an ascending list, duplicates refused
//   mergeKeyIndices          sample indices plus salient indices -> key indices and key points
//   describeKeyPoints        the twelve-value run's samples and key indices (kKeyPoint* constants)
// description_files.hpp
//   openDescriptionFiles     region file in, descriptor file out (never the same file), header;
//                            the opened DescriptionFiles or the run's one line
// region_loop.hpp
//   RegionDescriber          what a run checks per region and fills its record with
//   describeEachRegion       every region of the opened files through a describer, then the close;
//                            ok or the run's one line; how far it has come (DescriptionProgress)
// description_options.hpp
//   DescriptionOptions       a run's thread count and descriptor path
//   threadsOrAvailableCores  the thread count, or every core when none is given
// descriptor_format.hpp    the descriptor file's layout: DescriptorLayout (kTwelveValueLayout,
//                          kThirteenValueLayout), header and record types, checkKeyIndices
// descriptor_file_reader.hpp   readDescriptorHeader, readDescriptorRecord, expectDescriptorFileEnd,
//                              readDescriptorFile (the one loop over a whole file)
// descriptor_file_writer.hpp
//   DescriptorFileWriter     header, then records begun, filled (DescriptorRecordFill) and ended
//   checkDescriptorRecords   whether records make a descriptor file that reads back as given
//   writeDescriptorFile      checked records -> a descriptor file, whole records kept on failure
// Errors are io's Status and Result<T>.
// twelve_value_describer.hpp
//   TwelveValueDescriber     the describer of the twelve-value layout (describe-regions's run,
//                            in src/programs/describe-regions/)
// The contrast-augmented run lives in the describe_contrast target, which reads images: see
// describe_contrast.hpp.
#pragma once

#include "describe/beam_descriptor.hpp"
#include "describe/binary_io.hpp"
#include "describe/description_files.hpp"
#include "describe/description_options.hpp"
#include "describe/descriptor_file_reader.hpp"
#include "describe/descriptor_file_writer.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/key_points.hpp"
#include "describe/region_file.hpp"
#include "describe/region_file_writer.hpp"
#include "describe/region_format.hpp"
#include "describe/region_loop.hpp"
#include "describe/twelve_value_describer.hpp"
