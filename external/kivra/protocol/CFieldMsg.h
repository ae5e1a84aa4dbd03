#pragma once

#include "kivra/port/CMsgBase.h"
#include "kivra/port/CMsgHeader.h"
#include "kivra/protocol/MsgFields.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace Kivra::Protocol
{

// A message whose fields are listed once, in its member template
//   template <class Archive> void Fields(Archive& ar)
// as calls of the field kinds of MsgFields.h, in frame order. Write, Read and
// the payload size all walk that one list, so the two directions cannot
// drift apart. Msg is the message class, Msg::Id its message id; Base is
// CMsgBase, or a family base that holds the fields some messages share.
template <class Msg, class Base = Port::CMsgBase> class CFieldMsg : public Base
{
public:
    using Base::Base;

    // Header, fields, trailer. Returns -1 and writes nothing when the frame
    // would not fit the stream, or when the message announces program bytes
    // without data.
    int Write(CBitStreamO& stream) final
    {
        // The header chooses the form, so the longer of the two must fit.
        const CFieldCounter sevenBit = Count(true);
        const CFieldCounter raw = Count(false);
        if (!sevenBit.Writable() || !this->FrameFits(stream, std::max(sevenBit.Size(), raw.Size())))
            return -1;

        bool seven = false;
        this->WriteHeader(stream, Msg::Id, &seven);
        CFieldWriter writer(stream, seven);
        Self().Fields(writer);
        this->WriteTrailer(stream);
        return this->EndPos(stream);
    }

    // Fields and trailer (none for a message cut short) from a stream
    // positioned after the header. Returns -1, with the stream where it was,
    // when the payload is too short for the fields; the message must not be
    // used then.
    int Read(CBitStreamI& stream) final
    {
        Port::CMsgHeader header;
        this->GetHeader(stream, Msg::Id, &header);
        CFieldReader reader(stream, header.sevenBit, this->PayloadAvailable(stream, header),
                            header.cutShort);
        Self().Fields(reader);
        if (reader.Failed())
            return -1;
        if (!header.cutShort)
            this->ReadTrailer(stream);
        return this->EndPos(stream);
    }

    // Payload bytes that Write puts between header and trailer in the given form.
    uint64_t PayloadSize(bool sevenBit) const { return Count(sevenBit).Size(); }

private:
    Msg& Self()
    {
        static_assert(std::is_base_of_v<CFieldMsg, Msg>, "Msg must derive from CFieldMsg<Msg>");
        return static_cast<Msg&>(*this);
    }

    CFieldCounter Count(bool sevenBit) const
    {
        CFieldCounter counter(sevenBit);
        // Fields is not const because reading fills the message; counting
        // changes nothing.
        const_cast<CFieldMsg*>(this)->Self().Fields(counter);
        return counter;
    }
};

} // namespace Kivra::Protocol
