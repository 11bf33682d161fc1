// uKaORM.Atributo: the descriptor's name index and the statements built once per class.
#include "orm/uKaORM.Atributo.h"

#include "orm/uKaORM.Consts.h"

namespace orm {

namespace {
std::string MaiusculasAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

void CortarFinal(std::string& s) { s.resize(s.size() >= 2 ? s.size() - 2 : 0); }
}  // namespace

TDescritorEntidade::TDescritorEntidade(std::string nomeClasse, std::optional<orm::TableName> tableName,
                                       std::optional<orm::KeyField> keyField,
                                       std::vector<TPropriedade> propriedades)
    : nomeClasse_(std::move(nomeClasse)), tableName_(std::move(tableName)),
      keyField_(std::move(keyField)), propriedades_(std::move(propriedades)) {
    for (size_t i = 0; i < propriedades_.size(); ++i)
        porNome_[MaiusculasAscii(propriedades_[i].Nome)] = i;
}

const TPropriedade* TDescritorEntidade::Propriedade(std::string_view nome) const {
    auto it = porNome_.find(MaiusculasAscii(nome));
    return it == porNome_.end() ? nullptr : &propriedades_[it->second];
}

const TTextosEntidade& TDescritorEntidade::Textos() const {
    std::call_once(textosFeitos_, [this] {
        auto t = std::make_unique<TTextosEntidade>();
        const std::string tabela = tableName_ ? tableName_->Name() : std::string();
        std::string colunas, juncoes, insCols, insVals, sets, chave;
        for (const TPropriedade& p : propriedades_) {
            if (p.Campo) {
                const FieldDefs& f = *p.Campo;
                if (!f.Origin().empty())
                    colunas.append(f.Origin()).append(cAS).append(f.Name()).append(", ");
                else
                    colunas.append(" ").append(tabela).append(".").append(f.Name()).append(cAS)
                        .append(f.Name()).append(", ");
                if (f.Flags().Contem(ffKey)) {
                    chave = f.Name();
                    if (!t->Chave) t->Chave = &p;
                } else if (!f.Flags().Contem(ffReadOnly)) {
                    t->Gravados.push_back(&p);
                    insCols.append(f.Name()).append(", ");
                    insVals.append(":").append(f.Name()).append(", ");
                    sets.append(f.Name()).append(" = :").append(f.Name()).append(", ");
                }
            }
            if (p.Juncao) juncoes.append(p.Juncao->SQL()).append(" ");
        }
        CortarFinal(colunas);
        CortarFinal(insCols);
        CortarFinal(insVals);
        CortarFinal(sets);
        t->Select = std::string(cSELECT) + colunas + std::string(cFROM) + tabela + "  " + juncoes;
        t->Insert = std::string(cINSERT) + tabela + " ( " + insCols + " ) VALUES ( " + insVals + " )";
        t->Update = std::string(cUPDATE) + tabela + std::string(cSET) + sets + std::string(cWHERE) +
                    chave + " = :" + chave;
        textos_ = std::move(t);
    });
    return *textos_;
}

}  // namespace orm
