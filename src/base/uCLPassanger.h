// uCLPassanger (spelled so): the request body of the travel-insurer API. The sales
// module fills a TMainData with the trip, the passengers and an address, turns it into
// compact JSON text in the insurer's member order and posts it. The text is the
// insurer's interface: member names, order, numbers and the null of an empty
// responsible's name must not change. TEnderecoPadraoHeroSeguros is the default address
// kept in the parameters, carried as a marshalled object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "platform/rpc/Transfer.h"

class TAddress {
public:
    std::string Cep;
    std::string Address;
    std::string Number;
    std::string Complement;
    std::string Neighborhood;
    std::string City;
    std::string State;

    // Fills every field from the object; each of the seven keys must be present.
    void PopulateFromJSONObject(const boost::json::object& json);
    boost::json::object ToJSONObject() const;
};

class TPassenger {
public:
    std::string Name;
    std::string Gender;
    int32_t Cpf_has = 0;
    std::string Cpf;
    std::string Doc_type;
    std::string Doc_number;
    std::string Responsible_name;  // written as JSON null when empty
    std::string Responsible_cpf;
    std::string Birthday;
    int32_t Civil = 0;
    std::string Phone;
    std::string Email;

    // A new passenger from the object; each of the twelve keys must be present.
    static TPassenger LoadFromJSONObject(const boost::json::object& json);
    void PopulateFromJSONObject(const boost::json::object& json);
    boost::json::object ToJSONObject() const;
};

class TMainData {
public:
    bool Billed = false;
    std::string DateFormat;
    std::string Operation;
    int32_t Plan_id = 0;
    int32_t Additional_id = 0;
    std::string DestinyGroup;
    std::string Departure;
    std::string Arrival;
    std::vector<TPassenger> Passengers;  // owned, in the order added
    TAddress Address;                    // exists from construction

    // Compact JSON: "billed", "dateFormat", "operation", "plan_id", "additional_id",
    // "destinyGroup", "departure", "arrival", "address", "passengers".
    std::string ToJSONString() const;

    // Reads a body back. Raises "O JSON raiz não é um objeto válido." when the text is not
    // a JSON object, "Value '<key>' not found" for a required key that is absent, and a
    // type error naming the key for a value of the wrong kind. "billed" defaults to
    // false; "address" and "passengers" are read when they hold an object and an array.
    static TMainData LoadFromJsonString(std::string_view json);
};

// The default address of the insurer requests, as stored in the parameters.
class TEnderecoPadraoHeroSeguros {
public:
    // Wire names "Fcep" ... "Fstate"; code uses the property names.
    std::string cep;
    std::string address;
    std::string number;
    std::string complement;
    std::string neighborhood;
    std::string city;
    std::string state;
};

VELUMAR_TRANSFER_INFO(TEnderecoPadraoHeroSeguros, {
    using platform::rpc::MakeTransferField;
    using T = TEnderecoPadraoHeroSeguros;
    static const platform::rpc::TransferInfo<T> info(
        "uCLPassanger.TEnderecoPadraoHeroSeguros",
        {MakeTransferField<T>("Fcep", &T::cep), MakeTransferField<T>("Faddress", &T::address),
         MakeTransferField<T>("Fnumber", &T::number), MakeTransferField<T>("Fcomplement", &T::complement),
         MakeTransferField<T>("Fneighborhood", &T::neighborhood), MakeTransferField<T>("Fcity", &T::city),
         MakeTransferField<T>("Fstate", &T::state)});
    return info;
})
