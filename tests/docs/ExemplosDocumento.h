// ExemplosDocumento: reading the examples of a document under docs/ and comparing what the
// server answered with what the document shows. A fenced block ("```tipo") is one example;
// in an expected answer "..." stands for any run of characters and the JSON string "..."
// for any value.
#pragma once

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace docs {

namespace json = boost::json;

struct Bloco {
    std::string Tipo;
    int Linha = 0;  // of the opening fence, for the failure messages
    std::string Texto;
};

// The instance folder of the documents' test program, made once for all its suites.
inline const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("docs");
    return pasta;
}

inline std::string LerArquivo(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// The fenced blocks of docs/<arquivo>, in document order.
inline std::vector<Bloco> Blocos(const std::string& arquivo) {
    std::vector<Bloco> blocos;
    const auto linhas = Linhas(LerArquivo(std::string(VELUMAR_DOCS_DIR) + "/" + arquivo));
    for (size_t i = 0; i < linhas.size(); ++i) {
        if (linhas[i].rfind("```", 0) != 0) continue;
        Bloco b;
        b.Tipo = linhas[i].substr(3);
        b.Linha = int(i + 1);
        for (++i; i < linhas.size() && linhas[i].rfind("```", 0) != 0; ++i) b.Texto += linhas[i] + "\n";
        blocos.push_back(std::move(b));
    }
    return blocos;
}

inline void Trocar(std::string& texto, const std::string& de, const std::string& para) {
    for (size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
        texto.replace(p, de.size(), para);
}

// `padrao` with "..." standing for any run of characters.
inline bool Casa(const std::string& padrao, const std::string& texto) {
    std::vector<std::string> partes;
    for (size_t de = 0;;) {
        size_t p = padrao.find("...", de);
        partes.push_back(padrao.substr(de, p == std::string::npos ? std::string::npos : p - de));
        if (p == std::string::npos) break;
        de = p + 3;
    }
    if (partes.size() == 1) return padrao == texto;
    if (texto.rfind(partes.front(), 0) != 0) return false;
    size_t pos = partes.front().size();
    for (size_t i = 1; i + 1 < partes.size(); ++i) {
        size_t p = texto.find(partes[i], pos);
        if (p == std::string::npos) return false;
        pos = p + partes[i].size();
    }
    const std::string& ultima = partes.back();
    return texto.size() >= pos + ultima.size() && texto.compare(texto.size() - ultima.size(), ultima.size(), ultima) == 0;
}

// Values an answer named with a JSON string "$Name" (an id the server handed out), by name.
using Capturas = std::map<std::string, json::value>;

// `padrao` with "..." standing for any run of characters and $Name (a letter, then letters,
// digits or "_") for a non-empty run taken as the value of that name: a value handed out
// inside a text (a form number in a packet, a key in a file name). A name met twice in the
// one text must stand for the same run. The runs are kept in `capturas` only when the whole
// text matches. A name the caller already knows was replaced by its value before.
inline bool CasaCapturando(const std::string& padrao, const std::string& texto, Capturas& capturas) {
    struct Parte {
        std::string Literal;  // text that must follow
        std::string Nome;     // the run before it: "" none, "..." any, else a name
    };
    auto letra = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto deNome = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::vector<Parte> partes(1);
    for (size_t i = 0; i < padrao.size();) {
        if (padrao.compare(i, 3, "...") == 0) {
            partes.push_back({"", "..."});
            i += 3;
        } else if (padrao[i] == '$' && i + 1 < padrao.size() && letra(padrao[i + 1])) {
            size_t fim = i + 1;
            while (fim < padrao.size() && deNome(padrao[fim])) ++fim;
            partes.push_back({"", padrao.substr(i + 1, fim - i - 1)});
            i = fim;
        } else {
            partes.back().Literal += padrao[i++];
        }
    }
    if (partes.size() == 1) return padrao == texto;
    if (texto.rfind(partes.front().Literal, 0) != 0) return false;
    size_t pos = partes.front().Literal.size();
    std::map<std::string, std::string> novas;
    for (size_t i = 1; i < partes.size(); ++i) {
        const Parte& p = partes[i];
        const bool ultima = i + 1 == partes.size();
        size_t achado;
        if (ultima) {
            if (texto.size() < pos + p.Literal.size() ||
                texto.compare(texto.size() - p.Literal.size(), p.Literal.size(), p.Literal) != 0)
                return false;
            achado = texto.size() - p.Literal.size();
        } else {
            // A name takes at least one character.
            achado = texto.find(p.Literal, p.Nome == "..." ? pos : pos + 1);
            if (achado == std::string::npos) return false;
        }
        if (p.Nome != "...") {
            if (achado <= pos) return false;
            const std::string valor = texto.substr(pos, achado - pos);
            const auto [it, nova] = novas.emplace(p.Nome, valor);
            if (!nova && it->second != valor) return false;
        }
        pos = achado + p.Literal.size();
    }
    for (const auto& [nome, valor] : novas) {
        const auto [it, nova] = capturas.emplace(nome, json::value(valor));
        if (!nova && !(it->second.is_string() && it->second.get_string() == valor)) return false;
    }
    return true;
}

// `real` matches `esperado`; with `capturas`, a JSON string "$Name" in `esperado` takes the
// value received the first time and must equal it afterwards.
inline bool CasaJson(const json::value& esperado, const json::value& real, Capturas* capturas = nullptr) {
    if (esperado.is_string() && esperado.get_string() == "...") return true;
    if (capturas && esperado.is_string() && esperado.get_string().starts_with("$") && esperado.get_string().size() > 1) {
        const auto [it, nova] = capturas->emplace(std::string(esperado.get_string().subview(1)), real);
        return nova || it->second == real;
    }
    if (esperado.is_string() && real.is_string())
        return capturas ? CasaCapturando(std::string(esperado.get_string()), std::string(real.get_string()), *capturas)
                        : Casa(std::string(esperado.get_string()), std::string(real.get_string()));
    if (esperado.is_object() && real.is_object()) {
        const auto& e = esperado.get_object();
        const auto& r = real.get_object();
        if (e.size() != r.size()) return false;
        for (const auto& [chave, valor] : e) {
            const json::value* v = r.if_contains(chave);
            if (!v || !CasaJson(valor, *v, capturas)) return false;
        }
        return true;
    }
    if (esperado.is_array() && real.is_array()) {
        const auto& e = esperado.get_array();
        const auto& r = real.get_array();
        if (e.size() != r.size()) return false;
        for (size_t i = 0; i < e.size(); ++i)
            if (!CasaJson(e[i], r[i], capturas)) return false;
        return true;
    }
    return esperado == real;
}

// The demo server of a document's examples: the service object with the demo data on free
// ports, and a connection to the database, for the suites of one document each.
class ServidorDoDocumento : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pasta = PastaInstancia();
        db = velumar::test::OpenTestDb().release();
        web = velumar::test::GarantirCredenciaisWeb(*db);
        servidor = velumar::test::IniciarServidorTeste().release();
    }
    static void TearDownTestSuite() {
        delete servidor;
        servidor = nullptr;
        delete db;
        db = nullptr;
    }

    static inline std::string pasta;
    static inline platform::Connection* db = nullptr;
    static inline velumar::test::CredenciaisWeb web;
    static inline TVelumarServidor* servidor = nullptr;
};

}  // namespace docs
