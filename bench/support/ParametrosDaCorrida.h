// ParametrosDaCorrida: settings a benchmark changes for its run and gives back at the end,
// each to the value it had before the first change (a setting that had no row loses the
// row again). Restaurar swallows nothing: a bench that must not fail at its end wraps it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace velumar::bench {

class ParametrosDaCorrida {
public:
    explicit ParametrosDaCorrida(std::function<platform::Connection&()> banco) : banco_(std::move(banco)) {}

    void Definir(const std::string& nome, const std::string& valor) {
        if (!antes_.count(nome)) {
            platform::Query q(&banco_());
            q.SetSQL("SELECT Valor FROM VRK.Parametro WHERE Nome = :Nome");
            q.ParamByName("Nome").SetAsString(nome);
            q.Open();
            antes_.emplace(nome, q.IsEmpty() || q.Fields(0).IsNull() ? std::string(kSemLinha) : q.Fields(0).AsString());
        }
        platform::Query u(&banco_());
        u.SetSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (:Nome, :Valor) ON DUPLICATE KEY UPDATE Valor = :Valor");
        u.ParamByName("Nome").SetAsString(nome);
        u.ParamByName("Valor").SetAsString(valor);
        u.ExecSQL();
    }

    void Restaurar() {
        for (const auto& [nome, valor] : antes_) {
            platform::Query q(&banco_());
            if (valor == kSemLinha) {
                q.SetSQL("DELETE FROM VRK.Parametro WHERE Nome = :Nome");
            } else {
                q.SetSQL("UPDATE VRK.Parametro SET Valor = :Valor WHERE Nome = :Nome");
                q.ParamByName("Valor").SetAsString(valor);
            }
            q.ParamByName("Nome").SetAsString(nome);
            q.ExecSQL();
        }
        antes_.clear();
    }

private:
    static constexpr const char* kSemLinha = "\x01";
    std::function<platform::Connection&()> banco_;
    std::map<std::string, std::string> antes_;
};

}  // namespace velumar::bench
