// The XML data-packet reader (packets and deltas clients send as parameters), with the
// server's limits: no DTD or entity, bounded depth and node count.
// Must never: crash, expand entities, or hold more than a small multiple of the text.
// Checked: a packet that reads writes an XML form that reads back as the same packet.
#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacket.h"

using platform::DataPacket;

VELUMAR_FUZZ_TARGET(packet_xml) {
    std::shared_ptr<DataPacket> p;
    try {
        p = DataPacket::FromXml(velumar::fuzz::AsText(data, size));
    } catch (const platform::Exception&) {
        return 0;
    }
    std::string written;
    try {
        written = p->ToXml();
    } catch (const platform::Exception&) {
        return 0;  // a value the writer cannot put in text is refused, not written wrong
    }
    std::shared_ptr<DataPacket> again;
    try {
        again = DataPacket::FromXml(written);
    } catch (const platform::Exception& e) {
        FUZZ_CHECK(false, "a packet the server wrote does not read back");
    }
    FUZZ_CHECK(*again == *p, "a packet changes on its way back through XML");
    return 0;
}
