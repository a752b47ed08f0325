// A HID report descriptor as the kernel hands it over from any device plugged in. The same bytes,
// read as pairs of an item kind (report size, count or id, input, output or feature field, push,
// pop) and a value, also make a descriptor whose report lengths must be those a small model of
// the items counts.
#include <map>
#include <vector>

#include "fuzz_input.h"
#include "hid_report_descriptor.h"

namespace {

struct ModelState {
    unsigned size = 0, count = 0, id = 0;
};

class DescriptorModel {
public:
    // Appends one item to the descriptor and counts it in the model.
    void add(uint8_t op, uint8_t value) {
        switch (op % 8) {
            case 0:
                global(0x7, value), state_.size = value;
                break;
            case 1:
                global(0x9, value), state_.count = value;
                break;
            case 2:
                global(0x8, value), state_.id = value, numbered_ = true;
                break;
            case 3:
                main(0x8), input_[state_.id] += state_.size * state_.count;
                break;
            case 4:
                main(0x9), output_[state_.id] += state_.size * state_.count;
                break;
            case 5:
                main(0xB);  // a feature field is not read or written as a report
                break;
            case 6:
                bytes.push_back(0xA4), stack_.push_back(state_);
                break;
            default:
                bytes.push_back(0xB4);
                if (!stack_.empty()) {
                    state_ = stack_.back(), stack_.pop_back();
                }
                break;
        }
    }

    HidReportLengths lengths() const { return {length(input_), length(output_), numbered_}; }

    std::vector<uint8_t> bytes;

private:
    void global(uint8_t tag, uint8_t value) { bytes.insert(bytes.end(), {uint8_t(tag << 4 | 0x5), value}); }
    void main(uint8_t tag) { bytes.insert(bytes.end(), {uint8_t(tag << 4 | 0x1), 0x02}); }

    // The longest report in bytes, plus the report id byte that is always counted.
    static uint16_t length(const std::map<unsigned, unsigned>& bitsById) {
        unsigned longest = 0;
        for (const auto& [id, bits] : bitsById) {
            longest = std::max(longest, (bits + 7) / 8);
        }
        return bitsById.empty() ? 0 : static_cast<uint16_t>(std::min(longest + 1, 0xFFFFu));
    }

    ModelState state_;
    std::vector<ModelState> stack_;
    std::map<unsigned, unsigned> input_, output_;
    bool numbered_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseReportDescriptor({data, size});

    InputReader input(data, size);
    DescriptorModel model;
    while (input.restSize() > 0) {
        const uint8_t op = input.byte();
        model.add(op, input.byte());
    }
    const auto parsed = parseReportDescriptor(model.bytes);
    const HidReportLengths expected = model.lengths();
    expect(parsed && parsed->inputReportLength == expected.inputReportLength &&
               parsed->outputReportLength == expected.outputReportLength &&
               parsed->numberedReports == expected.numberedReports,
           "report lengths are the ones the items make");
    return 0;
}
