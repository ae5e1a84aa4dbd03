#pragma once

#include <cstdint>
#include <optional>

namespace Protocol::ProgDump
{
// What one byte of one kind of the instrument's answers (the slot, or the
// location) has shown: whether it names what the request named. Until it
// has, an answer naming something else cannot be told from the awaited one
// and is taken; once trusted, such an answer is no answer to the request.
//
// Trust takes two taken answers in a row, for different values, each naming
// its own, which a byte left fixed or naming something else can match only
// by chance. A request that ends in its time-out after a well-ending answer
// was ignored for this byte shows that the trust was earned by chance: it is
// dropped for good.
class CByteEcho
{
public:
    bool Trusted() const { return m_Trusted; }

    // A new request goes out.
    void Requested() { m_IgnoredWell = false; }
    // An answer ended the request; `own` when the byte named what the request
    // named (`value`).
    void Taken(bool own, std::uint8_t value);
    // An answer that would have ended the request well was ignored for
    // naming something else.
    void IgnoredWell() { m_IgnoredWell = true; }
    // The request's time-out.
    void TimedOut();

private:
    // The value of the last taken answer, while the answers in a row have
    // named their own.
    std::optional<std::uint8_t> m_Run;
    bool m_Trusted = false;
    bool m_Dropped = false;
    bool m_IgnoredWell = false;
};
} // namespace Protocol::ProgDump
