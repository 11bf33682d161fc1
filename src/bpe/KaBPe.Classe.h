// KaBPe.Classe: TKaBPeBase, the empty common root of the BP-e address, issuer and reply
// groups. It carries no data and no behaviour; it lets those groups be held and told apart
// through one base reference.
#pragma once

class TKaBPeBase {
public:
    TKaBPeBase() = default;
    TKaBPeBase(const TKaBPeBase&) = default;
    TKaBPeBase& operator=(const TKaBPeBase&) = default;
    virtual ~TKaBPeBase() = default;
};
