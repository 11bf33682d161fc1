// KaBaseObject: TKaBaseObject, the common base of the objects that travel between the
// server and its clients (seat-confirmation and seat-holding inputs, settlement and
// payment objects, print layouts) and of the mapped entities. It carries no data of its
// own; it gives those classes one polymorphic root, so an object can be held, freed and
// told apart through a base reference.
#pragma once

class TKaBaseObject {
public:
    TKaBaseObject() = default;
    TKaBaseObject(const TKaBaseObject&) = default;
    TKaBaseObject& operator=(const TKaBaseObject&) = default;
    virtual ~TKaBaseObject() = default;
};
