// uParametro: `TParametro`, the reader of the company's run-time settings, the named rows
// of table Parametro. A value is read by name, optionally for one agency (a parameter
// with ParametroSeccionamento rows applies only to the agencies listed and reads as an
// empty text for every other one and when read without an agency), and converted to the
// type the caller asks for with the process-wide formats. A read is a query on the local
// connection whose answer the process holds as a reference read (platform/db/
// ReferenceCache.h): a row this server writes applies at the next read, one changed
// elsewhere within ReferenciaValidadeSegundos (docs/operations.md). A name missing from
// the table raises "Parametro não configurado: <name>".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

class TParametro {
public:
    // Gives the process-wide local connection (ConexaoMysqlGravacaoLocal); may return
    // nullptr or raise when none can be had.
    using ConnectionProvider = std::function<platform::Connection*()>;

    // An empty provider uses the one set with SetParametroConexaoLocal.
    explicit TParametro(ConnectionProvider conexaoLocal = {});

    std::string AsString(const std::string& Nome, const std::string& Seccionamento_Codigo) const;
    std::string AsString(const std::string& Nome) const;
    // True for "S", "Sim", "True", "1" in any letter case; false for anything else.
    bool AsBoolean(const std::string& Nome, const std::string& Seccionamento_Codigo) const;
    bool AsBoolean(const std::string& Nome) const;
    // The numeric and date readers trim the value and convert it strictly; a text that
    // does not convert (an empty one included) raises EConvertError.
    int32_t AsInteger(const std::string& Nome, const std::string& Seccionamento_Codigo) const;
    int32_t AsInteger(const std::string& Nome) const;
    platform::Currency AsCurrency(const std::string& Nome,
                                  const std::string& Seccionamento_Codigo) const;
    platform::Currency AsCurrency(const std::string& Nome) const;
    double AsFloat(const std::string& Nome, const std::string& Seccionamento_Codigo) const;
    double AsFloat(const std::string& Nome) const;
    platform::TDateTime AsDate(const std::string& Nome,
                               const std::string& Seccionamento_Codigo) const;
    platform::TDateTime AsDate(const std::string& Nome) const;
    platform::TDateTime AsTime(const std::string& Nome,
                               const std::string& Seccionamento_Codigo) const;
    platform::TDateTime AsTime(const std::string& Nome) const;
    platform::TDateTime AsDateTime(const std::string& Nome,
                                   const std::string& Seccionamento_Codigo) const;
    platform::TDateTime AsDateTime(const std::string& Nome) const;

private:
    platform::Connection* ObterConexao() const;
    ConnectionProvider FConexaoLocal;
};

// The host sets, at creation, where ParametroGlobal and provider-less readers find the
// local connection.
void SetParametroConexaoLocal(TParametro::ConnectionProvider provider);

// The process-wide reader (it holds no state of its own).
TParametro& ParametroGlobal();
