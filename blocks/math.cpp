// Snapping.
#include "blocks/math.hpp"

#include "blocks/operators.hpp"

namespace Brelum {

float Math::Magnetism(float teta, float magnet, float threshold) {
    return std::fabs(teta - magnet) < threshold ? magnet : teta;
}

engine::Vector3 Math::Magnetism(engine::Vector3 teta, float magnet, float threshold) {
    return {Magnetism(teta.x, magnet, threshold), Magnetism(teta.y, magnet, threshold),
            Magnetism(teta.z, magnet, threshold)};
}

float Math::CyclicMagnetism(float teta, float magnet, float threshold) {
    float a = teta / magnet;
    float k = ROUND::Round(a);  // halves to the even neighbour
    float snapped = k * magnet;
    return std::fabs(teta - snapped) < threshold ? snapped : teta;
}

namespace {
// Towards zero: the multiple of `magnet` next to v on the side of zero, when v lies within the threshold of it.
float TowardsZero(float v, float magnet, float threshold) {
    float r = std::fmod(v, magnet);  // the sign of v
    return std::fabs(r) < threshold ? v - r : v;
}
}  // namespace

engine::Vector3 Math::CyclicMagnetism(engine::Vector3 teta, float magnet, float threshold) {
    return {TowardsZero(teta.x, magnet, threshold), TowardsZero(teta.y, magnet, threshold),
            TowardsZero(teta.z, magnet, threshold)};
}

ENGINE_TYPE(Math, engine::NoBase) {
    r.constant("Deg2Rad", Math::Deg2Rad).constant("Rad2Deg", Math::Rad2Deg);
}

}  // namespace Brelum
