// Timing helpers the benchmarks share.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace timing {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds fn takes.
template<typename Fn>
double ms(Fn &&fn)
{
    QElapsedTimer clock;
    clock.start();
    fn();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace timing
