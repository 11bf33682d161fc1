// uKaORM.DaoGenerico: TGenericDao turns entity objects into statements and rows back into
// entities. It keeps no state: each call reads the descriptor of the object's actual
// class. INSERT and UPDATE are built once per class with one :Name parameter per written
// field, and every value, history rows included, is bound, never rendered into the text.
// It runs on the connection it is given and never opens, commits or rolls back a
// transaction; database errors pass out unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orm/uKaORM.Atributo.h"

namespace platform {
class Connection;
class DataSet;
class Param;
}  // namespace platform

namespace orm {

class TGenericDao {
public:
    TGenericDao() = delete;

    // The SELECT of the entity's class; the filter (server-written, with :Name parameters
    // the caller binds) follows " WHERE " when not empty.
    static std::string GerarSelect(const TKaEntidadeGenerica& obj, std::string_view filtro);
    // Fills the entity from the dataset's current row, matching column aliases to property
    // names without regard to ASCII letter case; the dataset is not moved.
    static void SetarDados(TKaEntidadeGenerica& Obj, const platform::DataSet& pDataSet);
    // Insert when the key is 0, update otherwise; history rows after either. The flag the
    // modules pass (the connection's transaction state) has no effect.
    static void Salvar(TKaEntidadeGenerica& obj, platform::Connection& conexao, bool emTransacao = false);

    static std::string NomeTabela(const TKaEntidadeGenerica& obj);
    static bool Inserir(TKaEntidadeGenerica& obj, platform::Connection& conexao);
    static bool Alterar(TKaEntidadeGenerica& obj, platform::Connection& conexao);
    static int32_t UsuarioHistorico(const TKaEntidadeGenerica& obj);
    static void GravarHistorico(int32_t usuario, const FieldDefs& campo, std::string_view operacao,
                                std::string_view tabela, const std::string& valor, int32_t tipo,
                                int32_t chave, platform::Connection& conexao);
    // The key of a related entity as text; empty when there is none.
    static std::string ValorObjeto(const TKaEntidadeGenerica* obj);

    // The value the writer stores for one written field (what the statements bind).
    static void VincularValor(platform::Param& param, const TPropriedade& prop,
                              const TKaEntidadeGenerica& obj);
    // The history type code and value text of a field; false for a type without history.
    static bool ValorHistorico(const TPropriedade& prop, const TKaEntidadeGenerica& obj,
                               int32_t& tipo, std::string& valor);
};

}  // namespace orm
