/*
 * Defines the byte sink's virtual destructor out of line, in one place.
 */
#include "tamlo/stream/IOutput.h"

namespace Tamlo::Stream
{

IOutput::~IOutput() = default;

} // namespace Tamlo::Stream
