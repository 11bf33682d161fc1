// uKaORM.DaoGenerico: loading, saving and change history of entities.
#include "orm/uKaORM.DaoGenerico.h"

#include <algorithm>
#include <cmath>

#include "orm/uKaORM.Consts.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

namespace orm {

using platform::TDateTime;

namespace {

// Both history writers run this text. Its nine parameter names are the ones BindHistorico sets, so
// a column added here needs a bind there.
const char* const kHistorico =
    "INSERT INTO Historico.Historico(Usuario, Entidade, Atributo, Chave, Operacao,  Tipo, Valor, "
    "DataOperacao, HoraOperacao) VALUES "
    "(:Usuario,:Entidade,:Atributo,:Chave,:Operacao,:Tipo,:Valor,:DataOperacao,:HoraOperacao)";

// See cSufixoReferencia: a reference's 0 names no row, an unassigned number's 0 is none.
bool ZeroENulo(const std::string& nome) {
    // Three ways to match: the name ends in "_Id", carries "_Id_" inside, or stands in the list of
    // exact names. VincularValor asks only for integer fields whose value is 0.
    const std::string_view n = nome;
    // The length test comes first because a name shorter than the suffix, such as "Id", would make
    // the subtraction wrap and substr throw.
    if (n.size() >= cSufixoReferencia.size() && n.substr(n.size() - cSufixoReferencia.size()) == cSufixoReferencia)
        return true;
    // The closing underscore keeps a longer word from matching: "Seccionamento_Id_Origem" passes,
    // "Produto_Idade" does not.
    if (n.find(std::string(cSufixoReferencia) + "_") != std::string_view::npos) return true;
    return std::find(cCamposInteirosZeroNulo.begin(), cCamposInteirosZeroNulo.end(), n) !=
           cCamposInteirosZeroNulo.end();
}

const TDescritorEntidade& Desc(const TKaEntidadeGenerica& obj) { return obj.Descritor(); }

// An entity without a table name gives an empty string, not an error.
std::string Tabela(const TDescritorEntidade& d) {
    return d.TableName() ? d.TableName()->Name() : std::string();
}

// Sets every parameter of kHistorico, so a query reused for the next row carries nothing over from
// the one before.
void BindHistorico(platform::Query& q, int32_t usuario, const std::string& atributo,
                   std::string_view operacao, std::string_view tabela, const std::string& valor,
                   int32_t tipo, int32_t chave, TDateTime agora) {
    q.ParamByName("Usuario").SetAsInteger(usuario);
    q.ParamByName("Entidade").SetAsString(std::string(tabela));
    q.ParamByName("Atributo").SetAsString(atributo);
    q.ParamByName("Chave").SetAsInteger(chave);
    q.ParamByName("Operacao").SetAsString(std::string(operacao));
    q.ParamByName("Tipo").SetAsInteger(tipo);
    q.ParamByName("Valor").SetAsString(valor);
    // The application server's clock, as the history of the other modules records it.
    q.ParamByName("DataOperacao").SetAsDate(agora);
    // Date and time come from the same instant, so a row written around midnight cannot pair one
    // day's date with the next day's time.
    q.ParamByName("HoraOperacao").SetAsTime(agora);
}

// One history row per ffHistory field, on the same connection as the entity's write.
void GravarHistoricos(const TKaEntidadeGenerica& obj, const TDescritorEntidade& d,
                      std::string_view operacao, int32_t chave, platform::Connection& conexao) {
    // Created at the first field that needs a row and reused for the rest, so an entity without
    // history fields prepares no query.
    std::unique_ptr<platform::Query> q;
    const std::string tabela = Tabela(d);
    for (const TPropriedade& p : d.Propriedades()) {
        // Properties that map to no column have no Campo and must be skipped before their flags
        // are read.
        if (!p.Campo || !p.Campo->Flags().Contem(ffHistory)) continue;
        int32_t tipo = 0;
        std::string valor;
        if (!TGenericDao::ValorHistorico(p, obj, tipo, valor)) continue;
        if (!q) {
            q = std::make_unique<platform::Query>(&conexao);
            q->SetSQL(kHistorico);
        }
        // The value is read from the object after the entity's write, so the row holds the new
        // value. Nothing is compared with the stored one: an update records each history field,
        // changed or not.
        BindHistorico(*q, TGenericDao::UsuarioHistorico(obj), p.Campo->Name(), operacao, tabela,
                      valor, tipo, chave, platform::Now());
        q->ExecSQL();
    }
}

// A property without a float getter reads as 0.0, which VincularValor then writes as NULL for a
// date.
double Flutuante(const TPropriedade& p, const TKaEntidadeGenerica& obj) {
    return p.LerFlutuante ? p.LerFlutuante(obj) : 0.0;
}

}  // namespace

std::string TGenericDao::GerarSelect(const TKaEntidadeGenerica& obj, std::string_view filtro) {
    // Works on a copy, since the SELECT text belongs to the whole class and must not keep this
    // call's filter.
    std::string sql = Desc(obj).Textos().Select;
    if (!filtro.empty()) sql.append(cWHERE).append(filtro);
    return sql;
}

void TGenericDao::SetarDados(TKaEntidadeGenerica& Obj, const platform::DataSet& pDataSet) {
    const TDescritorEntidade& d = Desc(Obj);
    for (const auto& field : pDataSet.FieldList()) {
        // The columns drive the loop: one that matches no property is ignored, and a property with
        // no column in the row keeps the value it had. A partial SELECT therefore overwrites only
        // what it names.
        const TPropriedade* p = d.Propriedade(field->DisplayName());
        if (!p) continue;
        switch (p->Tipo) {
        case TTipoPropriedade::Inteiro: p->GravarInteiro(Obj, field->AsInteger()); break;
        case TTipoPropriedade::Texto: p->GravarTexto(Obj, field->AsString()); break;
        // Only a stored 1 is true; NULL, 0 and any other number, such as 2, load as false.
        case TTipoPropriedade::Booleano:
            p->GravarBooleano(Obj, !field->IsNull() && field->AsFloat() == 1.0);
            break;
        case TTipoPropriedade::Flutuante: p->GravarFlutuante(Obj, field->AsFloat()); break;
        // Object properties end here: a related entity is not filled from the row.
        default: break;
        }
    }
}

// Finds the key field and lets its value choose the statement. A declaration accepted by
// TRegistrarEntidade::Register has exactly one key, so the body runs once per call. The false that
// Inserir or Alterar returns for a wrong row count becomes an exception here.
void TGenericDao::Salvar(TKaEntidadeGenerica& obj, platform::Connection& conexao, bool) {
    for (const TPropriedade& p : Desc(obj).Propriedades()) {
        if (!p.Campo || !p.Campo->Flags().Contem(ffKey)) continue;
        // Inserir puts the new id into the object, so saving the same object a second time takes
        // the update branch.
        if (p.LerInteiro(obj) == 0) {
            if (!Inserir(obj, conexao)) throw platform::Exception("Erro ao cadastrar!");
        } else {
            if (!Alterar(obj, conexao)) throw platform::Exception("Erro ao alterar!");
        }
    }
}

std::string TGenericDao::NomeTabela(const TKaEntidadeGenerica& obj) { return Tabela(Desc(obj)); }

// The entity's row and its history rows are separate statements. Only a transaction held by the
// caller makes them succeed or fail together.
bool TGenericDao::Inserir(TKaEntidadeGenerica& obj, platform::Connection& conexao) {
    const TDescritorEntidade& d = Desc(obj);
    const TTextosEntidade& t = d.Textos();
    platform::Query q(&conexao);
    q.SetSQL(t.Insert);
    // Parameters are found by field name, so the order of Gravados need not follow the order of
    // the columns in the text.
    for (const TPropriedade* p : t.Gravados) VincularValor(q.ParamByName(p->Campo->Name()), *p, obj);
    const uint64_t linhas = q.ExecSQL();
    // Read straight after the INSERT: the history rows are inserted on the same connection and
    // could replace this id.
    const int32_t novoId = int32_t(conexao.LastInsertId());
    // On this return the object still has key 0 and no history has been written.
    if (linhas != 1) return false;
    // The id goes into the object before the history is written, so a key field flagged for
    // history records the new id and not 0.
    for (const TPropriedade& p : d.Propriedades())
        if (p.Campo && p.Campo->Flags().Contem(ffKey)) p.GravarInteiro(obj, novoId);
    GravarHistoricos(obj, d, cInclusao, novoId, conexao);
    return true;
}

bool TGenericDao::Alterar(TKaEntidadeGenerica& obj, platform::Connection& conexao) {
    const TDescritorEntidade& d = Desc(obj);
    const TTextosEntidade& t = d.Textos();
    int32_t chave = 0;
    // The key is read up front because both the statement and the history rows need it.
    for (const TPropriedade& p : d.Propriedades())
        if (p.Campo && p.Campo->Flags().Contem(ffKey)) chave = p.LerInteiro(obj);
    platform::Query q(&conexao);
    q.SetSQL(t.Update);
    for (size_t i = 0; i < t.Gravados.size(); ++i)
        VincularValor(q.ParamByName(t.Gravados[i]->Campo->Name()), *t.Gravados[i], obj);
    if (t.Chave) q.ParamByName(t.Chave->Campo->Name()).SetAsInteger(chave);
    // The connection reports found rows: an unchanged row still counts as one.
    if (q.ExecSQL() != 1) return false;
    // Reached only when exactly one row matched. If the row was deleted meanwhile the count is 0,
    // no history is written, and Salvar raises.
    GravarHistoricos(obj, d, cAlteracao, chave, conexao);
    return true;
}

// The user is found through the descriptor, not through the base class member directly. A class
// whose descriptor has no such property with an integer getter records user 0.
int32_t TGenericDao::UsuarioHistorico(const TKaEntidadeGenerica& obj) {
    const TPropriedade* p = Desc(obj).Propriedade(cUsuarioHistorico);
    return p && p->LerInteiro ? p->LerInteiro(obj) : 0;
}

// Writes a single row with values the caller supplies. Unlike GravarHistoricos it does not look at
// the field's ffHistory flag, and it prepares its own query on each call.
void TGenericDao::GravarHistorico(int32_t usuario, const FieldDefs& campo, std::string_view operacao,
                                  std::string_view tabela, const std::string& valor, int32_t tipo,
                                  int32_t chave, platform::Connection& conexao) {
    platform::Query q(&conexao);
    q.SetSQL(kHistorico);
    BindHistorico(q, usuario, campo.Name(), operacao, tabela, valor, tipo, chave, platform::Now());
    q.ExecSQL();
}

// VincularValor and ValorHistorico both use this text. For them an empty result means no related
// entity: NULL in the column, an empty value in the history.
std::string TGenericDao::ValorObjeto(const TKaEntidadeGenerica* obj) {
    if (!obj) return {};
    // The related entity's key: the field behind its Id property.
    const TPropriedade* p = Desc(*obj).Propriedade("Id");
    if (!p || !p->LerInteiro) return {};
    return platform::IntToStr(p->LerInteiro(*obj));
}

void TGenericDao::VincularValor(platform::Param& param, const TPropriedade& prop,
                                const TKaEntidadeGenerica& obj) {
    const FieldDefs& f = *prop.Campo;
    switch (f.Tipo()) {
    case ftString:
    case ftWideString: {
        const std::string& v = prop.LerTexto(obj);
        // The trimmed text serves only for the test: "   " is stored as NULL, while " AB " keeps
        // its spaces.
        if (platform::Trim(v).empty()) param.Clear(platform::FieldType::String);
        else param.SetAsString(v);
        break;
    }
    case ftInteger: {
        const int32_t v = prop.LerInteiro(obj);
        // With the value 0, Produto_Id and Numero become NULL and a plain counter stays 0. A
        // negative number is bound as it is.
        if (v == 0 && ZeroENulo(f.Name())) param.Clear(platform::FieldType::Integer);
        else param.SetAsInteger(v);
        break;
    }
    case ftBoolean:
        // 1 and 0, so that SetarDados reads a stored true back as true.
        param.SetAsInteger(prop.LerBooleano(obj) ? 1 : 0);
        break;
    case ftFloat:
    case ftCurrency: {
        // Two decimals rounded as the "0.00" mask rounds (half away from zero).
        const std::string texto = platform::FormatFloat("0.00", Flutuante(prop, obj));
        // Going through text leaves exactly two decimals, for ftFloat fields as well as for
        // currency: 0.125 is stored as 0.13. The two calls must agree on the decimal separator.
        param.SetAsCurrency(platform::StrToCurr(texto));
        break;
    }
    case ftDate:
    case ftDateTime: {
        const double v = Flutuante(prop, obj);
        // An exact 0.0 stands for "no date".
        if (v == 0.0) param.Clear(platform::FieldType::Date);
        else param.SetAsDate(TDateTime(v));
        break;
    }
    // Unlike a date, a time of 0 is a real value, midnight, so it is not turned into NULL.
    case ftTime: param.SetAsTime(TDateTime(Flutuante(prop, obj))); break;
    case ftObject: {
        const std::string id = ValorObjeto(prop.LerObjeto ? prop.LerObjeto(obj) : nullptr);
        if (id.empty()) param.Clear(platform::FieldType::Integer);
        else param.SetAsLargeInt(platform::StrToInt64(id));
        break;
    }
    // A field type without a case above is written as NULL.
    default: param.Clear(); break;
    }
}

// The numbers go into the Tipo column, so changing one would make new rows disagree with those
// already stored. On false, tipo and valor are left untouched.
bool TGenericDao::ValorHistorico(const TPropriedade& prop, const TKaEntidadeGenerica& obj,
                                 int32_t& tipo, std::string& valor) {
    switch (prop.Campo->Tipo()) {
    case ftString:
    case ftWideString: tipo = 1; valor = prop.LerTexto(obj); return true;
    case ftInteger: tipo = 2; valor = platform::IntToStr(prop.LerInteiro(obj)); return true;
    case ftBoolean: tipo = 4; valor.assign(1, prop.LerBooleano(obj) ? '1' : '0'); return true;
    // The amount is not rounded to two decimals as VincularValor rounds it for the column.
    case ftFloat:
    case ftCurrency: tipo = 3; valor = platform::FloatToStr(Flutuante(prop, obj)); return true;
    case ftDate:
    case ftDateTime: tipo = 5; valor = platform::DateToStr(TDateTime(Flutuante(prop, obj))); return true;
    case ftTime: tipo = 6; valor = platform::TimeToStr(TDateTime(Flutuante(prop, obj))); return true;
    // A missing related entity still gets a history row, with an empty value.
    case ftObject:
        tipo = 10;
        valor = ValorObjeto(prop.LerObjeto ? prop.LerObjeto(obj) : nullptr);
        return true;
    default: return false;
    }
}

}  // namespace orm
