// squeeze: counts, a tree of bounded depth, the node table and the bit stream.
#include "tests/encoder/squeeze_encoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr int symbols = 257;  // bytes and the end-of-file symbol
constexpr int end_of_file = 256;
constexpr int longest_code = 16;

struct tree {
    std::vector<int> child0, child1;  // per node, in node-table form
    std::vector<uint32_t> code;       // per symbol, first bit lowest
    std::vector<int> length;          // per symbol; 0 when it has no code
};

// The symbols with their counts, merged two lowest at a time; nodes are
// numbered from the root down so that node 0 is the root.
tree build(const std::vector<uint64_t>& counts) {
    struct item {
        uint64_t weight;
        int id;  // < symbols: a symbol; otherwise symbols + merged pair
    };
    std::vector<item> items;
    for (int s = 0; s < symbols; ++s)
        if (counts[s] > 0) items.push_back({counts[s], s});
    std::vector<std::pair<int, int>> pairs;  // merged pair k has id symbols + k
    if (items.size() == 1) items.push_back({0, end_of_file == items[0].id ? 0 : end_of_file});
    while (items.size() > 1) {
        std::sort(items.begin(), items.end(),
                  [](const item& a, const item& b) { return a.weight != b.weight ? a.weight > b.weight : a.id > b.id; });
        item low = items.back();
        items.pop_back();
        item next = items.back();
        items.pop_back();
        pairs.push_back({low.id, next.id});
        items.push_back({low.weight + next.weight, symbols + int(pairs.size()) - 1});
    }
    tree t;
    t.code.assign(symbols, 0);
    t.length.assign(symbols, 0);
    // Breadth first from the root: each pair gets the next node number.
    std::vector<int> order = {items[0].id};
    std::vector<uint32_t> order_code = {0};
    std::vector<int> order_length = {0};
    for (size_t i = 0; i < order.size(); ++i) {
        int id = order[i];
        if (id < symbols) {
            t.code[id] = order_code[i];
            t.length[id] = order_length[i];
            continue;
        }
        auto [a, b] = pairs[size_t(id - symbols)];
        int node = int(t.child0.size());
        t.child0.push_back(0);
        t.child1.push_back(0);
        for (int bit = 0; bit < 2; ++bit) {
            int child = bit == 0 ? a : b;
            int value = child < symbols ? -(child + 1) : int(order.size());
            (bit == 0 ? t.child0 : t.child1)[size_t(node)] = value;
            order.push_back(child);
            order_code.push_back(order_code[i] | uint32_t(bit) << order_length[i]);
            order_length.push_back(order_length[i] + 1);
        }
    }
    // Node numbers above are places in `order`; make them node indexes.
    std::vector<int> node_of(order.size(), -1);
    for (size_t i = 0, n = 0; i < order.size(); ++i)
        if (order[i] >= symbols) node_of[i] = int(n++);
    for (auto* side : {&t.child0, &t.child1})
        for (int& c : *side)
            if (c >= 0) c = node_of[size_t(c)];
    return t;
}

void put16(std::string& out, int value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

}  // namespace

std::string squeeze(std::string_view packed) {
    std::vector<uint64_t> counts(symbols, 0);
    for (unsigned char c : packed) ++counts[c];
    counts[end_of_file] = 1;
    tree t = build(counts);
    // Codes too long: flatten the counts until they fit, as squeezers do.
    while (*std::max_element(t.length.begin(), t.length.end()) > longest_code) {
        for (auto& c : counts)
            if (c > 0) c = c / 2 + 1;
        t = build(counts);
    }
    std::string out;
    put16(out, int(t.child0.size()));
    for (size_t i = 0; i < t.child0.size(); ++i) {
        put16(out, t.child0[i]);
        put16(out, t.child1[i]);
    }
    uint32_t bits = 0;
    int held = 0;
    auto put_code = [&](int symbol) {
        for (int i = 0; i < t.length[size_t(symbol)]; ++i) {
            bits |= ((t.code[size_t(symbol)] >> i) & 1u) << held;
            if (++held == 8) {
                out += char(bits);
                bits = 0;
                held = 0;
            }
        }
    };
    for (unsigned char c : packed) put_code(c);
    put_code(end_of_file);
    if (held > 0) out += char(bits);
    return out;
}
