/*
 * Defines the byte source's virtual destructor out of line, in one place.
 */
#include "tamlo/stream/IInput.h"

namespace Tamlo::Stream
{

IInput::~IInput() = default;

} // namespace Tamlo::Stream
