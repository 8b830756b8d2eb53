#pragma once

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// hrd_parameters of a VUI. The lengths keep the values the standard infers when absent.
struct SmH264HRDParameters
{
    uint32_t cpb_cnt_minus1 = 0;
    uint32_t bit_rate_scale = 0;
    uint32_t cpb_size_scale = 0;
    // cpb_cnt_minus1 + 1 entries each.
    std::vector<uint32_t> bit_rate_value_minus1;
    std::vector<uint32_t> cpb_size_value_minus1;
    std::vector<bool> cbr_flag;
    uint32_t initial_cpb_removal_delay_length_minus1 = 23;
    uint32_t cpb_removal_delay_length_minus1 = 23;
    uint32_t dpb_output_delay_length_minus1 = 23;
    uint32_t time_offset_length = 24;

    bool operator==(const SmH264HRDParameters&) const = default;
};
} // namespace NmMediaProcessing
